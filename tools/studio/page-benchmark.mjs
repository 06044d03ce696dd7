// The studio page's steps in the installed Chromium against the native programs doing the same work:
// importing 4 XM modules of 50 instruments in all (fenwaro-import), Convert of 40 XI files with the
// report (fenwaro and fenwaro-dump --html), and rendering a MIDI song of a minute (fenwaro-play). The
// inputs are made here from make_library's instruments. Beside them the floor under any step: an empty
// round trip to a worker kept alive, and one to a worker started for it. Prints medians over the runs,
// the page's first run (which compiles) apart.
//   node page-benchmark.mjs <fenwaro-studio.html> <native build directory> [runs]
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './benchmark-browser.mjs';

const [studio, build, runsText = '5'] = process.argv.slice(2);
const runs = Math.max(1, Number(runsText));
const timeout = 120000;

const work = mkdtempSync(join(tmpdir(), 'fenwaro-page-bench-'));
const native = (name) => resolve(build, name);
function runNative(program, args, cwd) {
  const start = performance.now();
  const run = spawnSync(native(program), args, { cwd, stdio: ["ignore", "ignore", "pipe"], encoding: "utf8" });
  const seconds = (performance.now() - start) / 1000;
  if (run.status !== 0 && !(program === 'fenwaro' && run.status === 4)) {
    throw new Error(`${program} ${args.join(' ')}: exit code ${run.status}: ${run.stderr}`);
  }
  return seconds;
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The instruments: make_library's 128 programs of 1 to 4 samples, 47 KB each (as a General MIDI set's
// are), the first 40 as XI files, the next 50 in the modules.
function library() {
  const at = join(work, 'library');
  const made = spawnSync(native('make_library'), [at, '6', 'programs'], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`make_library: ${made.stderr}`);
  return readdirSync(join(at, 'xi')).sort((a, b) => Number(a.slice(1, -3)) - Number(b.slice(1, -3)))
    .map((file) => join(at, 'xi', file));
}

// An XM module of the given XI files: an XI file is an XM instrument after its own 66-byte head, with the
// same 230 bytes of key map, envelopes and fadeout, the same sample headers and the same delta-coded data.
function xmModule(title, xiFiles) {
  const head = Buffer.alloc(336);
  head.write('Extended Module: ', 0, 'latin1');
  head.write(title.padEnd(20, ' ').slice(0, 20), 17, 'latin1');
  head[37] = 0x1a;
  head.write('fenwaro benchmark'.padEnd(20, ' '), 38, 'latin1');
  head.writeUInt16LE(0x0104, 58);
  head.writeUInt32LE(276, 60);
  head.writeUInt16LE(1, 64);  // song length: one order
  head.writeUInt16LE(8, 68);  // channels
  head.writeUInt16LE(1, 70);  // patterns
  head.writeUInt16LE(xiFiles.length, 72);
  head.writeUInt16LE(1, 74);  // linear frequencies
  head.writeUInt16LE(6, 76);
  head.writeUInt16LE(125, 78);
  const pattern = Buffer.alloc(9);
  pattern.writeUInt32LE(9, 0);
  pattern.writeUInt16LE(64, 5);  // 64 rows, no packed data: all empty
  const parts = [head, pattern];
  for (const file of xiFiles) {
    const xi = readFileSync(file);
    const instrument = Buffer.alloc(33);
    instrument.writeUInt32LE(263, 0);
    xi.copy(instrument, 4, 21, 43);  // name
    instrument.writeUInt16LE(xi.readUInt16LE(296), 27);
    instrument.writeUInt32LE(40, 29);
    parts.push(instrument, xi.subarray(66, 296), xi.subarray(298));
  }
  return Buffer.concat(parts);
}

// A minute at 120 beats a minute: eight channels, each on its own program, a note every eighth with
// chords on the beat, and drums on channel 10 (notes there take the bank's drum kit when it has one).
function midiSong() {
  const events = [];
  const variable = (n) => {
    const bytes = [n & 0x7f];
    while ((n >>= 7)) bytes.unshift((n & 0x7f) | 0x80);
    return bytes;
  };
  const at = (tick, ...bytes) => events.push({ tick, bytes });
  for (let channel = 0; channel < 8; ++channel) at(0, 0xc0 | channel, channel * 5);
  const eighth = 240;
  for (let step = 0; step < 240; ++step) {
    const tick = step * eighth;
    for (let channel = 0; channel < 8; ++channel) {
      const key = 36 + ((step * (channel + 3) + channel * 7) % 48);
      const chord = step % 2 === 0 && channel < 3 ? [0, 4, 7] : [0];
      for (const add of chord) {
        at(tick, 0x90 | channel, key + add, 70 + (step % 40));
        at(tick + eighth * (1 + (channel % 3)), 0x80 | channel, key + add, 64);
      }
    }
    at(tick, 0x99, step % 4 === 0 ? 36 : 42, 100);
    at(tick + 60, 0x89, step % 4 === 0 ? 36 : 42, 0);
  }
  events.sort((a, b) => a.tick - b.tick);
  const track = [...variable(0), 0xff, 0x51, 3, 0x07, 0xa1, 0x20];  // 500,000 µs a beat
  let last = 0;
  for (const { tick, bytes } of events) {
    track.push(...variable(tick - last), ...bytes);
    last = tick;
  }
  track.push(0, 0xff, 0x2f, 0);
  const chunk = (name, body) => {
    const size = Buffer.alloc(4);
    size.writeUInt32BE(body.length);
    return Buffer.concat([Buffer.from(name, 'latin1'), size, Buffer.from(body)]);
  };
  return Buffer.concat([chunk('MThd', [0, 0, 0, 1, 0x01, 0xe0]), chunk('MTrk', track)]);
}

const instruments = library();
const xiFiles = instruments.slice(0, 40);
const moduleXi = instruments.slice(40, 90);
const modules = [];
mkdirSync(join(work, 'import'));
for (const [i, [from, to]] of [[0, 12], [12, 24], [24, 37], [37, 50]].entries()) {
  const file = join(work, 'import', `song${i + 1}.xm`);
  writeFileSync(file, xmModule(`benchmark song ${i + 1}`, moduleXi.slice(from, to)));
  modules.push(file);
}
writeFileSync(join(work, 'song.mid'), midiSong());

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const loadStart = performance.now();
  await page.goto(pathToFileURL(studio).href, { waitUntil: 'load' });
  const load = (performance.now() - loadStart) / 1000;
  const input = await page.$('input[type=file][multiple]');

  // From the page's own event (the change of the file input, a click) to `done` holding, in the page's clock.
  const timed = async (event, act, done) => {
    // The same files again are a change only to an emptied input.
    await input.evaluate((element) => { element.value = ''; });
    await page.evaluate((type) => {
      delete window.benchmarkStart;
      document.addEventListener(type, () => { window.benchmarkStart = performance.now(); }, { once: true, capture: true });
    }, event);
    await act();
    const end = await page.waitForFunction(`window.benchmarkStart !== undefined && (${done})() && performance.now()`,
      { polling: 'mutation', timeout }).catch(async (error) => {
      const shown = await page.evaluate(() => ({ ...document.body.dataset, console: document.getElementById('console').textContent.slice(-2000), status: document.getElementById('buildStatus').textContent, rows: document.querySelectorAll('#instruments tbody tr').length, first: document.querySelector('#instruments tbody tr')?.textContent.slice(0, 200) }));
      throw new Error(`${error.message}; the page shows ${JSON.stringify(shown)}`);
    });
    return ((await end.jsonValue()) - (await page.evaluate(() => window.benchmarkStart))) / 1000;
  };
  const idle = `() => !document.getElementById('convert').disabled`;
  const rows = (n) => `() => document.querySelectorAll('#instruments tbody tr').length === ${n} && (${idle})()`;
  const forget = (...keys) => page.evaluate((names) => { for (const key of names) delete document.body.dataset[key]; }, keys);

  const steps = [];
  const step = async (what, page, nativeRun) => {
    const times = [];
    for (let i = 0; i <= runs; ++i) times.push(await page());
    const nativeTimes = [];
    for (let i = 0; i < runs; ++i) nativeTimes.push(nativeRun());
    steps.push({ what, first: times[0], page: median(times.slice(1)), native: median(nativeTimes) });
  };

  // Importing the modules.
  await step('importing 4 XM modules (50 instruments)', async () => {
    await forget('importExitCode');
    return timed('change', () => input.uploadFile(...modules),
      `() => document.body.dataset.importExitCode !== undefined && (${rows(50)})()`);
  }, () => runNative('fenwaro-import', ['--force', ...modules.map((m) => m.split('/').pop()), 'imported'], join(work, 'import')));

  // Convert of 40 XI files with the report, the converter given the page's own configuration file.
  await forget('importExitCode');
  await input.uploadFile(...xiFiles);
  await page.waitForFunction(`(${rows(40)})()`, { polling: 'mutation', timeout: 60000 });
  const config = Buffer.from(await page.evaluate(async () =>
    Array.from(new Uint8Array(await (await fetch(document.getElementById('configLink').href)).arrayBuffer()))));
  const convertAt = join(work, 'convert');
  mkdirSync(join(convertAt, 'xi'), { recursive: true });
  writeFileSync(join(convertAt, 'bank.ini'), config);
  for (const file of xiFiles) writeFileSync(join(convertAt, 'xi', file.split('/').pop()), readFileSync(file));
  await step('Convert of 40 XI files and the report', () => timed('click', () => page.$eval('button#convert', (button) => button.click()),
    `() => document.body.dataset.exitCode !== undefined && document.body.dataset.reportExitCode !== undefined && (${idle})()`),
  () => {
    // As the page's memory is, the folder is empty of a bank before each run: no question to overwrite.
    for (const file of readdirSync(convertAt)) if (/^bank\.(fff|dat|\d+\.dat)$/i.test(file)) rmSync(join(convertAt, file));
    return runNative('fenwaro', ['bank.ini', 'bank'], convertAt) + runNative('fenwaro-dump', ['--html', 'bank.fff'], convertAt);
  });

  // The song rendered with the bank just built.
  writeFileSync(join(convertAt, 'song.mid'), readFileSync(join(work, 'song.mid')));
  await step('rendering a MIDI song of a minute', async () => {
    await forget('renderExitCode');
    return timed('change', () => input.uploadFile(join(work, 'song.mid')),
      `() => document.body.dataset.renderExitCode !== undefined && (${idle})()`);
  }, () => runNative('fenwaro-play', ['bank.fff', 'song.wav', '--midi', 'song.mid'], convertAt));

  // The floor: a message to a worker and its answer, the worker kept; and one started, asked and ended.
  const floor = await page.evaluate(async (n) => {
    const url = URL.createObjectURL(new Blob(['self.onmessage = (e) => self.postMessage(e.data);'], { type: 'text/javascript' }));
    const ask = (worker) => new Promise((resolve) => { worker.onmessage = resolve; worker.postMessage(0); });
    const kept = new Worker(url);
    await ask(kept);
    const keptTimes = [];
    const startedTimes = [];
    for (let i = 0; i < n; ++i) {
      let start = performance.now();
      await ask(kept);
      keptTimes.push(performance.now() - start);
      start = performance.now();
      const worker = new Worker(url);
      await ask(worker);
      worker.terminate();
      startedTimes.push(performance.now() - start);
    }
    kept.terminate();
    const mid = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    return { kept: mid(keptTimes) / 1000, started: mid(startedTimes) / 1000 };
  }, Math.max(runs, 9));
  if (errors.length) throw new Error(`the page failed: ${errors.join('; ')}`);

  console.log(`Studio page in Chromium against the native programs, medians of ${runs} runs after a first ` +
    `(the page's load ${load.toFixed(3)} s aside):`);
  for (const { what, first, page: pageTime, native: nativeTime } of steps) {
    const ratio = pageTime / nativeTime;
    console.log(`  ${what}: page ${pageTime.toFixed(3)} s (first run ${first.toFixed(3)} s), native ${nativeTime.toFixed(3)} s, ` +
      `page/native = ${ratio.toFixed(2)} (goal <= 3${ratio <= 3 ? ', met' : ', NOT met'})`);
  }
  console.log(`  floor: an empty round trip to a kept worker ${(floor.kept * 1000).toFixed(3)} ms, ` +
    `to a worker started for it ${(floor.started * 1000).toFixed(3)} ms`);
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
