// The installed Chromium for the studio's benchmarks, driven by the
// puppeteer-core that tests/browser's lock file pins; a missing one ends the
// benchmark with a line that says how to get it.
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { findChromium, launch } from '../../tests/browser/browser.mjs';

export async function launchBrowser() {
  const require = createRequire(join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../../tests/browser/'));
  let puppeteer;
  try {
    puppeteer = require('puppeteer-core');
  } catch {
    console.error('puppeteer-core is not installed (npm ci in tests/browser)');
    process.exit(1);
  }
  const chromium = findChromium();
  if (!chromium) {
    console.error('no Chromium found (Debian: apt-get install chromium)');
    process.exit(1);
  }
  return launch(puppeteer, chromium);
}
