// The player's time for one block of 128 frames at 32 voices, measured inside
// the studio page's AudioWorklet in the installed Chromium: the example bank
// put into the page, 32 held keys of its looping organ, blocks rendered back
// to back in the audio thread. Prints the median over the runs.
//   node worklet-benchmark.mjs <fenwaro-studio.html> <demo.fff> <demo.dat> [runs]
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './benchmark-browser.mjs';

const [studio, fff, dat, runs = '9'] = process.argv.slice(2);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(studio).href, { waitUntil: 'load' });
  await (await page.$('input[type=file][multiple]')).uploadFile(fff, dat);
  await page.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
  // The organ: program 1 of the example, whose loop keeps every voice sounding.
  const results = [];
  await page.evaluate(() => window.fenwaroStudio.benchmark(1000));  // the module warmed up
  for (let i = 0; i < Number(runs); ++i) results.push(await page.evaluate(() => window.fenwaroStudio.benchmark(20000)));
  const times = results.map((r) => r.millisecondsPerBlock).sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const voices = Math.min(...results.map((r) => Math.min(r.voices, r.after)));
  console.log(`AudioWorklet in Chromium, a block of 128 frames at ${voices} voices: ${median.toFixed(4)} ms ` +
    `(median of ${times.length} runs of 20,000 blocks, clock ${results[0].clock}); goal < 0.7 ms, ` +
    `the block lasts 2.902 ms at 44,100 Hz`);
} finally {
  await browser.close();
}
