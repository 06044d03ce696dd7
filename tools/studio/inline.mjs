// Makes the studio one file: the page's template with the converter (the
// WebAssembly build's fenwaro-web.js, itself one file) put in as base64, so
// that no text of it can end the page's script element.
//   node inline.mjs <template.html> <fenwaro-web.js> <out.html>
import { readFileSync, writeFileSync } from 'node:fs';
import { Script } from 'node:vm';

const [template, converter, out] = process.argv.slice(2);
const page = readFileSync(template, 'utf8');
const marker = '@FENWARO_CONVERTER_BASE64@';
if (!page.includes(marker)) {
  console.error(`${template} has no ${marker}`);
  process.exit(1);
}
// The page's own code must compile, as node --check would find it.
for (const [, code] of page.matchAll(/<script>([\s\S]*?)<\/script>/g)) {
  try {
    new Script(code, { filename: template });
  } catch (error) {
    console.error(`${template}: ${error.message}`);
    process.exit(1);
  }
}
writeFileSync(out, page.replace(marker, () => readFileSync(converter).toString('base64')));
