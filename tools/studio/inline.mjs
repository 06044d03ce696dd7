// Makes the studio one file: the page's template with each named file put in
// where its marker stands, as base64 (@NAME_BASE64@), so that no text of it
// can end the page's script element.
//   node inline.mjs <template.html> <out.html> NAME=<file>...
import { readFileSync, writeFileSync } from 'node:fs';
import { Script } from 'node:vm';

const [template, out, ...parts] = process.argv.slice(2);
let page = readFileSync(template, 'utf8');
// The page's own code must compile, as node --check would find it.
for (const [, code] of page.matchAll(/<script>([\s\S]*?)<\/script>/g)) {
  try {
    new Script(code, { filename: template });
  } catch (error) {
    console.error(`${template}: ${error.message}`);
    process.exit(1);
  }
}
for (const part of parts) {
  const [name, file] = [part.slice(0, part.indexOf('=')), part.slice(part.indexOf('=') + 1)];
  const marker = `@${name}_BASE64@`;
  if (!page.includes(marker)) {
    console.error(`${template} has no ${marker}`);
    process.exit(1);
  }
  page = page.replace(marker, () => readFileSync(file).toString('base64'));
}
const left = page.match(/@[A-Z_]+_BASE64@/);
if (left) {
  console.error(`${template}: nothing given for ${left[0]}`);
  process.exit(1);
}
writeFileSync(out, page);
