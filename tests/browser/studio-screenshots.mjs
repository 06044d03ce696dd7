// Pictures of the studio's views for docs/: the example bank built on the page
// (Build), its report (See), a held key (Hear) and the pad's editor (Edit), at
// 1280x800 and phone-sized (Hear with a finger on a key), each in the light
// and the dark scheme.
//   node studio-screenshots.mjs STUDIO.html SOURCE_DIR OUT_DIR
import puppeteer from 'puppeteer-core';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { findChromium, launch } from './browser.mjs';

const [studio, source, out] = process.argv.slice(2);
const browser = await launch(puppeteer, findChromium());
const desktop = { width: 1280, height: 800 };
const phone = { width: 390, height: 844, isMobile: true, hasTouch: true };
for (const [suffix, viewport, scheme] of [['', desktop, 'light'], ['-dark', desktop, 'dark'],
  ['-phone', phone, 'dark'], ['-phone-light', phone, 'light']]) {
  const page = await browser.newPage();
  await page.setViewport({ deviceScaleFactor: 1, ...viewport });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  await page.goto(pathToFileURL(studio).href, { waitUntil: 'load' });
  const xi = readdirSync(join(source, 'example', 'xi')).map((f) => join(source, 'example', 'xi', f));
  await (await page.$('input[type=file][multiple]')).uploadFile(join(source, 'example', 'demo.ini'), ...xi);
  await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 3);
  if (viewport.hasTouch) await (await page.$('button#convert')).tap();
  else await page.click('button#convert');
  await page.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
  await (await page.$('#build')).screenshot({ path: join(out, `studio-build${suffix}.png`) });
  // The report drawn in its frame, however long the machine takes.
  await (await (await page.$('iframe#report')).contentFrame()).waitForSelector('section.program');
  await (await page.$('#see')).scrollIntoView();
  await new Promise((resolve) => setTimeout(resolve, 500));
  await (await page.$('#see')).screenshot({ path: join(out, `studio-see${suffix}.png`) });
  const key = await page.$('#keyboard button[data-key="64"]');
  await key.scrollIntoView();
  // A screenshot of an element resizes the view for a moment: input sent before the page has drawn again can miss the key.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 300))));
  const box = await key.boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height - 4];
  // A finger on the phone, the mouse on the desktop.
  if (viewport.hasTouch) await page.touchscreen.touchStart(x, y);
  else await (await page.mouse.move(x, y), page.mouse.down());
  await page.waitForFunction(() => document.body.dataset.playerReady === 'true', { timeout: 30000 });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 700)));
  await (await page.$('#hear')).screenshot({ path: join(out, `studio-hear${suffix}.png`) });
  if (viewport.hasTouch) await page.touchscreen.touchEnd();
  else await page.mouse.up();
  // The pad's editor: its loop on the waveform, its envelope with the sustain point, its note map.
  const edit = await page.$('#instruments tbody tr:nth-child(2) button.edit');
  await edit.scrollIntoView();
  if (viewport.hasTouch) await edit.tap();
  else await edit.click();
  await page.waitForFunction(() => document.body.dataset.previewRun !== undefined, { timeout: 30000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 300))));
  await (await page.$('#editor')).screenshot({ path: join(out, `studio-edit${suffix}.png`) });
  await page.close();
}
await browser.close();
