// A picture of a report as a browser shows it, for doc/using.md.
//   node screenshot.mjs REPORT.html OUT.png [light|dark]

import puppeteer from 'puppeteer-core';
import { pathToFileURL } from 'node:url';
import { findChromium, launch } from './browser.mjs';

const [report, out, scheme = 'light'] = process.argv.slice(2);
if (!report || !out) {
  console.error('usage: node screenshot.mjs REPORT.html OUT.png [light|dark]');
  process.exit(2);
}
const chromium = findChromium();
if (!chromium) {
  console.error('no Chromium found (Debian: apt-get install chromium)');
  process.exit(1);
}
const browser = await launch(puppeteer, chromium);
const page = await browser.newPage();
await page.setViewport({ width: 1100, height: 900, deviceScaleFactor: 1 });
await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
await page.goto(pathToFileURL(report).href, { waitUntil: 'load' });
await page.screenshot({ path: out, fullPage: true });
await browser.close();
