// The report of a bank as a person sees it: opened from disk in headless
// Chromium, driven by puppeteer-core. Run by CTest with the paths of the
// programs in FENWARO_BINARY, FENWARO_DUMP_BINARY and the example in
// FENWARO_EXAMPLE_XI. Without a browser it skips (exit 77), except under CI.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { browserOrSkip, launch } from './browser.mjs';

const { chromium, puppeteer } = await browserOrSkip();

const bankText = 'Test <script>alert("x")</script> & <b>bold</b>';
// The example's instruments on these programs; the keys each wave covers,
// worked out from the maps: note n is key n + 11, the first range starts at
// key 0 and the last runs to 255, drawn up to 127.
const expected = [
  { program: 1, spans: [[0, 127]] },           // organ: one sample, forward loop
  { program: 5, spans: [[0, 127]] },           // organ again
  { program: 89, spans: [[0, 127]] },          // pad: bidirectional loop
  { program: 117, spans: [[0, 47], [48, 71], [72, 127]] },  // kit: notes 1-36, 37-60, 61-96, one-shot
];

let dir;
let browser;
let good;
let damaged;
let labels;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'fenwaro-report-'));
  mkdirSync(join(dir, 'xi'));
  for (const f of readdirSync(process.env.FENWARO_EXAMPLE_XI)) copyFileSync(join(process.env.FENWARO_EXAMPLE_XI, f), join(dir, 'xi', f));
  writeFileSync(join(dir, 'bank.ini'),
    `Bank text=${bankText}\r\nXI directory=xi\\ \r\nMidi bank=1\r\n1 organ.xi\r\n5 organ.xi\r\n89 pad.xi\r\n117 kit.xi\r\n`, 'latin1');
  execFileSync(process.env.FENWARO_BINARY, ['bank.ini', 'bank'], { cwd: dir, stdio: 'pipe' });

  const report = (bank, out) => {
    const r = spawnSync(process.env.FENWARO_DUMP_BINARY, ['--html', bank], { cwd: dir, encoding: 'utf8', maxBuffer: 1 << 28 });
    writeFileSync(join(dir, out), r.stdout);
    return { file: join(dir, out), status: r.status };
  };
  good = report('bank.fff', 'good.html');
  // The damaged copy: the bank without its sample file.
  mkdirSync(join(dir, 'damaged'));
  copyFileSync(join(dir, 'bank.fff'), join(dir, 'damaged', 'bank.fff'));
  damaged = report('damaged/bank.fff', 'damaged.html');
  // The pad with its sustain point at volume 64 (100%): the third envelope
  // point's value is the 16-bit word at byte 66 + 96 + 2 * 4 + 2 of the file.
  const pad = readFileSync(join(dir, 'xi', 'pad.xi'));
  pad.writeUInt16LE(64, 172);
  writeFileSync(join(dir, 'xi', 'full.xi'), pad);
  writeFileSync(join(dir, 'labels.ini'), 'Bank text=Labels\r\nXI directory=xi\\ \r\nMidi bank=1\r\n1 full.xi\r\n2 kit.xi\r\n', 'latin1');
  execFileSync(process.env.FENWARO_BINARY, ['labels.ini', 'labels'], { cwd: dir, stdio: 'pipe' });
  labels = report('labels.fff', 'labels.html');
  browser = await launch(puppeteer, chromium);
});

after(async () => {
  await browser?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// Opens a report, collecting console errors and every request it makes.
async function open(file) {
  const page = await browser.newPage();
  const errors = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
  return { page, errors, requests };
}

test('the report loads without errors and asks the network for nothing', async () => {
  assert.equal(good.status, 0);
  const { page, errors, requests } = await open(good.file);
  assert.deepEqual(errors, []);
  const self = pathToFileURL(good.file).href;
  for (const url of requests) assert.ok(url === self || url.startsWith('data:'), `request for ${url}`);
  await page.close();
});

test('one section per program record, and spans over exactly their keys', async () => {
  const { page } = await open(good.file);
  const programs = await page.$$eval('section.program', (all) => all.map((s) => Number(s.dataset.program)));
  assert.deepEqual(programs, expected.map((e) => e.program));
  const drawn = await page.$$eval('section.program', (all) => all.map((s) => {
    const edge = (key, side) => {
      const r = s.querySelector(`rect[data-key="${key}"]`).getBBox();
      return side === 'left' ? r.x : r.x + r.width;
    };
    return [...s.querySelectorAll('rect.span')].map((r) => {
      const box = r.getBBox();
      const low = Number(r.dataset.low);
      const high = Number(r.dataset.high);
      return { low, high, fromLeftEdge: Math.abs(box.x - edge(low, 'left')) < 0.01,
        toRightEdge: Math.abs(box.x + box.width - edge(high, 'right')) < 0.01 };
    });
  }));
  drawn.forEach((spans, i) => {
    assert.deepEqual(spans.map((s) => [s.low, s.high]), expected[i].spans, `program ${expected[i].program}`);
    for (const s of spans) assert.ok(s.fromLeftEdge && s.toRightEdge, `span ${s.low}-${s.high} of program ${expected[i].program} is drawn off its keys`);
  });
  await page.close();
});

// A build without libsndfile makes its reports without previews.
const previews = process.env.FENWARO_REPORT_PREVIEWS !== '0';

test('every preview decodes and lasts about 2 s', async () => {
  const { page } = await open(good.file);
  const durations = await page.$$eval('audio', (all) => Promise.all(all.map((a) => new Promise((resolve) => {
    const done = () => resolve(a.error ? `error ${a.error.code}` : a.duration);
    if (a.readyState >= 4) done();
    a.addEventListener('canplaythrough', done, { once: true });
    a.addEventListener('error', done, { once: true });
    a.load();
  }))));
  assert.equal(durations.length, previews ? 6 : 0);  // the waves of the four programs
  for (const d of durations) assert.ok(typeof d === 'number' && Math.abs(d - 2) < 0.05, `duration ${d}`);
  await page.close();
});

test('markup in the bank text is shown as text', async () => {
  const { page } = await open(good.file);
  assert.equal(await page.$eval('h1', (h) => h.textContent), bankText);
  assert.equal(await page.$eval('h1', (h) => h.children.length), 0);
  assert.equal(await page.evaluate(() => document.scripts.length), 0);
  await page.close();
});

test('a damaged bank gets a report that names the damage at the top', async () => {
  assert.equal(damaged.status, 5);  // the bank is damaged
  const { page, errors } = await open(damaged.file);
  assert.deepEqual(errors, []);
  const first = await page.$eval('body > section', (s) => ({ id: s.id, text: s.textContent }));
  assert.equal(first.id, 'findings');
  assert.match(first.text, /Damage/);
  assert.match(first.text, /bank\.dat/);
  assert.equal(await page.$$eval('section.program', (all) => all.length), 4);
  await page.close();
});

test('every label lies inside its drawing, a sustain at 100% too', async () => {
  assert.equal(labels.status, 0);
  for (const file of [good.file, labels.file]) {
    const { page } = await open(file);
    const outside = await page.$$eval('svg[viewBox]', (all) => all.flatMap((svg) => {
      const v = svg.viewBox.baseVal;
      return [...svg.querySelectorAll('text')].map((t) => ({ text: t.textContent, box: t.getBBox() }))
        .filter(({ box }) => box.x < v.x - 0.5 || box.y < v.y - 0.5 || box.x + box.width > v.x + v.width + 0.5 ||
          box.y + box.height > v.y + v.height + 0.5)
        .map(({ text, box }) => `"${text}" at ${box.x.toFixed(1)},${box.y.toFixed(1)} ${box.width.toFixed(1)}x${box.height.toFixed(1)} in ${v.width}x${v.height}`);
    }));
    assert.deepEqual(outside, [], file);
    await page.close();
  }
  const { page } = await open(labels.file);
  const sustain = await page.$eval('section[data-program="1"] figure.envelope svg', (svg) => {
    const label = [...svg.querySelectorAll('text')].find((t) => t.textContent === 'sustain');
    return label ? label.getBBox().y : null;
  });
  assert.ok(sustain !== null && sustain >= 0, `sustain label at ${sustain}`);
  await page.close();
});

// The pad fades by fadeoutLevel 2 (1024 / 65536 x 127 = 1.98): its first
// step, on the key-up frame itself, takes the sustain level 191/255 down by
// 4/127 at once.
test('the envelope drops by one fade step at key-up', async () => {
  const { page } = await open(good.file);
  const gains = await page.$eval('section[data-program="89"] figure.envelope svg', (svg) => {
    const grid = [...svg.querySelectorAll('line.grid')].map((l) => Number(l.getAttribute('y1')));
    const zero = Math.max(...grid);
    const full = Math.min(...grid);
    const keyUp = Number(svg.querySelector('line.key-up').getAttribute('x1'));
    return svg.querySelector('polyline.curve').getAttribute('points').trim().split(/\s+/)
      .map((p) => p.split(',').map(Number))
      .filter(([x]) => Math.abs(x - keyUp) < 0.06)
      .map(([, y]) => (zero - y) / (zero - full));
  });
  assert.equal(gains.length, 2, `points at key-up: ${gains}`);
  assert.ok(Math.abs(gains[0] - 191 / 255) < 0.002, `before: ${gains[0]}`);
  assert.ok(Math.abs(gains[1] - 191 / 255 * 123 / 127) < 0.002, `after: ${gains[1]}`);
  await page.close();
});
