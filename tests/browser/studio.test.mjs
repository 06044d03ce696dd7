// The studio page as a person uses it: opened from disk in headless Chromium
// with every request but the page's own refused, XI files (and a
// configuration file) put into its file input, Convert pressed, and the
// downloads compared byte for byte with what the Linux converter makes of the
// same input, its console text with the Linux converter's output. Run by CTest
// with FENWARO_STUDIO (the page), FENWARO_LINUX_BINARY, FENWARO_SOURCE_DIR and
// FENWARO_WRITE_IMPORT_INPUTS (the Linux side's writer of modules and recordings).
// Without a browser it skips (exit 77), except under CI.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { browserOrSkip, launch } from './browser.mjs';

const { chromium, puppeteer } = await browserOrSkip();

const exampleXi = join(process.env.FENWARO_SOURCE_DIR, 'example', 'xi');
let dir;
let browser;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'fenwaro-studio-'));
  browser = await launch(puppeteer, chromium);
});

after(async () => {
  await browser?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// The Linux converter on `config` (bytes) with the XI files in xi/ beside it: its output and files.
function linuxConversion(name, config, xiFiles, outName) {
  const at = join(dir, name);
  mkdirSync(join(at, 'xi'), { recursive: true });
  writeFileSync(join(at, 'bank.ini'), config);
  for (const file of xiFiles) copyFileSync(file, join(at, 'xi', file.split('/').pop()));
  const run = spawnSync(process.env.FENWARO_LINUX_BINARY, ['bank.ini', outName], { cwd: at, encoding: 'latin1' });
  const files = {};
  for (const f of readdirSync(at)) if (/\.(fff|dat)$/.test(f)) files[f] = readFileSync(join(at, f));
  return { output: run.stdout, status: run.status, files };
}

// The page opened from disk, every request beyond it refused and noted; `preload` runs in it before its own script.
async function openPage(viewport, preload) {
  const page = await browser.newPage();
  // Before the page loads: a change to a phone's viewport later loads it anew.
  if (viewport) await page.setViewport(viewport);
  if (preload) await page.evaluateOnNewDocument(preload);
  const refused = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    if (/^(file|blob|data):/.test(url)) return request.continue();
    refused.push(url);
    return request.abort();
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(pathToFileURL(process.env.FENWARO_STUDIO).href, { waitUntil: 'load' });
  return { page, refused, errors };
}

// Opens the page, gives it `files`, converts; what it shows and offers for download. With `keep`, the
// page stays open for more.
async function convertOnPage(files, settle, keep, rowCount) {
  const { page, refused, errors } = await openPage();
  const input = await page.$('input[type=file][multiple]');
  await input.uploadFile(...files);
  await page.waitForFunction((n) => document.querySelectorAll('#instruments tbody tr').length === n, {},
    rowCount ?? files.filter((f) => /\.xi$/i.test(f)).length);
  if (settle) await settle(page);
  const config = await configFile(page);
  await page.click('button#convert');
  await page.waitForFunction(() => document.body.dataset.exitCode !== undefined, { timeout: 60000 });
  const result = await shownResult(page);
  const table = await tableRows(page);
  const rows = table.map(({ file, messages }) => ({ file, messages }));
  const configAfter = await configFile(page);
  if (!keep) await page.close();
  return { ...result, rows, table, config, configAfter, refused, errors, page: keep ? page : undefined };
}

// What the page shows after a Convert: its exit code, its console and its downloads (bytes by name).
async function shownResult(page) {
  const result = await page.evaluate(async () => {
    // As base64: an array of numbers is slow to pass for a file of megabytes.
    const downloads = {};
    for (const link of document.querySelectorAll('#downloads a[download]')) {
      const blob = await (await fetch(link.href)).blob();
      downloads[link.download] = await new Promise((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result.slice(reader.result.indexOf(',') + 1));
        reader.readAsDataURL(blob);
      });
    }
    return { exitCode: Number(document.body.dataset.exitCode), console: document.getElementById('console').textContent,
      downloads, zip: document.querySelector('#zipDownload a')?.download };
  });
  for (const name of Object.keys(result.downloads)) result.downloads[name] = Buffer.from(result.downloads[name], 'base64');
  return result;
}

// The configuration file that the page offers, as bytes.
async function configFile(page) {
  return Buffer.from(await page.evaluate(async () => Array.from(new Uint8Array(await (await fetch(
    document.getElementById('configLink').href)).arrayBuffer()))));
}

// What the table shows of each row: its file (and the file it came from), its program (or that it is left
// out), the page's own words on it, what the converter or importer said of it, the importer's notes, its outcome.
const tableRows = (page) => page.$$eval('#instruments tbody tr', (rows) => rows.map((row) => ({
  file: row.querySelector('td.file input')?.value ?? row.querySelector('td.file').firstChild?.textContent,
  from: row.querySelector('.from')?.textContent ?? null,
  program: row.cells[1].querySelector('input')?.value ?? row.cells[1].textContent,
  leftOut: row.classList.contains('left-out'),
  check: row.querySelector('.check').textContent,
  messages: row.querySelector('.said').textContent,
  notes: row.querySelector('.notes').textContent,
  outcome: row.querySelector('.outcome').textContent,
})));

// The page's bank and console text against the Linux converter's; the console holds more where the page ran it more than once.
function expectSameAsLinux(page, linux, console = linux.output) {
  assert.deepEqual(page.refused, [], 'the page asked for something beyond itself');
  assert.deepEqual(page.errors, []);
  assert.equal(page.exitCode, linux.status);
  assert.equal(page.console, console);
  const zipName = page.zip;
  assert.deepEqual(Object.keys(page.downloads).filter((name) => name !== zipName).sort(), Object.keys(linux.files).sort());
  assert.equal(zipName === undefined, Object.keys(linux.files).length === 0);
  for (const [name, bytes] of Object.entries(linux.files)) {
    assert.ok(Buffer.from(page.downloads[name]).equals(bytes), `${name} differs from the Linux converter's`);
  }
  // The zip holds the same files, as unzip reads it.
  if (Object.keys(linux.files).length) {
    const at = mkdtempSync(join(dir, 'zip-'));
    writeFileSync(join(at, 'bank.zip'), Buffer.from(page.downloads[zipName]));
    const unzip = spawnSync('unzip', ['-q', 'bank.zip', '-d', 'out'], { cwd: at, encoding: 'utf8' });
    assert.equal(unzip.status, 0, unzip.stderr);
    assert.deepEqual(readdirSync(join(at, 'out')).sort(), Object.keys(linux.files).sort());
    for (const [name, bytes] of Object.entries(linux.files)) assert.ok(readFileSync(join(at, 'out', name)).equals(bytes), `${name} in the zip`);
  }
}

// The programs that the Linux inspector's own report shows of a bank.
function linuxReportPrograms(fff) {
  const run = spawnSync(linuxProgram('fenwaro-dump'), ['--html', '--no-audio', fff], { encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, run.stderr);
  return Array.from(run.stdout.matchAll(/<section class="program"[^>]*data-program="(\d+)"/g), (m) => Number(m[1]));
}
const linuxProgram = (name) => join(dirname(process.env.FENWARO_LINUX_BINARY), name);

// What the page's report frame shows: its program sections.
async function reportPrograms(page) {
  await page.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
  const frame = await (await page.$('iframe#report')).contentFrame();
  await frame.waitForSelector('body');
  return frame.$$eval('section.program', (all) => all.map((s) => Number(s.dataset.program)));
}

// The worklet's peak and voices over the next `seconds` of the audio it renders. The span is counted in
// its frames, so a loaded machine makes the wait longer, never the span shorter.
const measure = (page, seconds) => page.evaluate((s) => Promise.race([window.fenwaroStudio.measure(s),
  new Promise((resolve, reject) => setTimeout(() => reject(new Error(`${s} s of audio not rendered in 60 s`)), 60000))]), seconds);

// Holds an on-screen key down with the mouse; the worklet's peak level over the next half second of audio.
async function levelWhileHeld(page, key) {
  const button = await page.$(`#keyboard button[data-key="${key}"]`);
  await button.scrollIntoView();
  const box = await button.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 4);
  await page.mouse.down();
  await page.waitForFunction(() => document.body.dataset.playerReady === 'true', { timeout: 30000 });
  const level = await measure(page, 0.5);
  const pressed = await button.evaluate((b) => b.getAttribute('aria-pressed'));
  await page.mouse.up();
  return { ...level, pressed, sampleRate: await page.evaluate(() => window.fenwaroStudio.sampleRate()) };
}

test('the example bank from its configuration file and XI files, as the Linux converter makes it', async () => {
  const xi = readdirSync(exampleXi).map((f) => join(exampleXi, f));
  const page = await convertOnPage([join(process.env.FENWARO_SOURCE_DIR, 'example', 'demo.ini'), ...xi], null, true);
  assert.equal(page.zip, 'demo.zip');
  // The page's configuration names the example's programs with its bank text and MIDI bank.
  const config = page.config.toString('latin1');
  assert.match(config, /^Bank=fenwaro demo bank\r\n/);
  for (const line of ['1 organ.xi', '89 pad.xi', '117 kit.xi']) assert.ok(config.includes(`\r\n${line}\r\n`), config);
  const linux = linuxConversion('example', page.config, xi, 'demo');
  assert.equal(linux.status, 0, linux.output);
  assert.deepEqual(Object.keys(linux.files).sort(), ['demo.dat', 'demo.fff']);
  expectSameAsLinux(page, linux);
  // And the same as the example's own configuration gives natively.
  mkdirSync(join(dir, 'native-demo'));
  const native = spawnSync(process.env.FENWARO_LINUX_BINARY, ['example/demo.ini', join(dir, 'native-demo', 'demo')],
    { cwd: process.env.FENWARO_SOURCE_DIR, encoding: 'latin1' });
  assert.equal(native.status, 0, native.stdout);
  for (const name of ['demo.fff', 'demo.dat']) {
    assert.ok(Buffer.from(page.downloads[name]).equals(readFileSync(join(dir, 'native-demo', name))), name);
  }
  // The bank just built is seen and heard: the report shows the programs the Linux inspector shows.
  const programs = linuxReportPrograms(join(dir, 'native-demo', 'demo.fff'));
  assert.deepEqual(programs, [1, 89, 117]);
  assert.deepEqual(await reportPrograms(page.page), programs);
  const heard = await levelWhileHeld(page.page, 60);
  assert.equal(heard.pressed, 'true');
  assert.equal(heard.sampleRate, 44100);
  assert.ok(heard.peak > 0.01, `the worklet played nothing: peak ${heard.peak}`);
  assert.ok(heard.voices >= 1);
  await page.page.close();
});

test('a bank dropped on the page: its report shows every program, its keys sound, a MIDI file renders as natively', async () => {
  const at = join(dir, 'dropped');
  mkdirSync(at);
  const native = spawnSync(process.env.FENWARO_LINUX_BINARY, ['example/demo.ini', join(at, 'demo')],
    { cwd: process.env.FENWARO_SOURCE_DIR, encoding: 'latin1' });
  assert.equal(native.status, 0, native.stdout);
  const { page, refused, errors } = await openPage();
  const midi = join(process.env.FENWARO_SOURCE_DIR, 'fuzz', 'corpus', 'midi', 'format1_tempo');
  copyFileSync(midi, join(at, 'song.mid'));
  const input = await page.$('input[type=file][multiple]');
  await input.uploadFile(join(at, 'demo.fff'), join(at, 'demo.dat'), join(at, 'song.mid'));
  assert.deepEqual(await reportPrograms(page), linuxReportPrograms(join(at, 'demo.fff')));
  assert.deepEqual(await page.$$eval('#program option', (all) => all.map((o) => o.value)), ['1', '89', '117']);
  const heard = await levelWhileHeld(page, 72);
  assert.ok(heard.peak > 0.01, `the worklet played nothing: peak ${heard.peak}`);
  // The song, rendered on the page and by the Linux player.
  await page.waitForFunction(() => document.body.dataset.renderExitCode !== undefined, { timeout: 60000 });
  const wav = await page.evaluate(async () => {
    const link = document.querySelector('#renders a[download]');
    return link ? { name: link.download, bytes: Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer())) } : null;
  });
  const linux = spawnSync(linuxProgram('fenwaro-play'), ['demo.fff', 'song.wav', '--midi', 'song.mid'], { cwd: at, encoding: 'utf8' });
  assert.equal(linux.status, 0, linux.stderr);
  assert.equal(wav?.name, 'song.wav');
  assert.ok(Buffer.from(wav.bytes).equals(readFileSync(join(at, 'song.wav'))), 'the WAV differs from the Linux player\'s');
  assert.deepEqual(refused, []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('XI files alone take programs in their order; a damaged one is left out with the converter\'s message and the others make the bank', async () => {
  const organ = readFileSync(join(exampleXi, 'organ.xi'));
  const damaged = join(dir, 'broken.xi');
  writeFileSync(damaged, organ.subarray(0, 300));  // cut inside the sample headers
  const files = [join(exampleXi, 'pad.xi'), damaged, join(exampleXi, 'kit.xi')];
  const page = await convertOnPage(files, async (p) => {
    await p.evaluate(() => {
      const text = document.getElementById('bankText');
      text.value = 'Studio <b>test</b> & more';
      text.dispatchEvent(new Event('input'));
    });
  }, true);
  const config = page.config.toString('latin1');
  assert.equal(config, 'Bank=Studio <b>test</b> & more\r\nXI directory=xi\\ XI files\r\nMidi bank=1\r\n' +
    '1 pad.xi\r\n2 broken.xi\r\n3 kit.xi\r\n');
  // The Linux converter stops at the damaged file; the page leaves it out, and the rest keep their order.
  const linux = linuxConversion('alone', page.config, files, 'bank');
  assert.match(linux.output, /broken\.xi/);
  assert.notEqual(linux.status, 0);
  assert.equal(page.configAfter.toString('latin1'), 'Bank=Studio <b>test</b> & more\r\nXI directory=xi\\ XI files\r\nMidi bank=1\r\n' +
    '1 pad.xi\r\n2 kit.xi\r\n');
  const usable = linuxConversion('alone-usable', page.configAfter, [files[0], files[2]], 'bank');
  assert.equal(usable.status, 0, usable.output);
  expectSameAsLinux(page, usable, linux.output + usable.output);
  // The converter's message stands beside the file it concerns, and beside no other; the page says it was left out.
  const message = linux.output.split('\n').find((line) => line.startsWith('ERROR:'));
  assert.match(message, /broken\.xi/);
  assert.deepEqual(page.rows, [{ file: 'pad.xi', messages: '' }, { file: 'broken.xi', messages: message },
    { file: 'kit.xi', messages: '' }]);
  assert.deepEqual(page.table.map((row) => row.leftOut), [false, true, false]);
  assert.match(await page.page.$eval('#buildStatus', (e) => e.textContent), /Left out.*broken\.xi/);
  await page.page.close();
});

// Each set of inputs into its own directory: an XM module with recordings (WAV, AIFF), one module in each
// of the other three formats together, then a SoundFont.
const importCases = [
  { inputs: ['song.xm', 'sine.wav', 'wide.aiff'], bank: 'song', xi: ['01piano.xi', '01sine.xi', '01wide.xi', '02string.xi'] },
  { inputs: ['tune.s3m', 'lead.it', 'bass.mod'], bank: 'tune', xi: ['01bass.xi', '01lead.xi', '01organ.xi'] },
  { inputs: ['font.sf2'], bank: 'font', xi: ['01organ.xi', '06flute.xi', 'k36low.xi', 'k38tone.xi'] },
];

test('modules, recordings and a SoundFont through the importer on the page make the bank that fenwaro-import and fenwaro make', async () => {
  for (const [n, { inputs, bank, xi }] of importCases.entries()) {
    const at = join(dir, `imported${n}`);
    const made = spawnSync(process.env.FENWARO_WRITE_IMPORT_INPUTS, [at], { encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    // Natively, into the directory the page's importer writes: the XI files and configuration file, converted as it says.
    const imported = spawnSync(linuxProgram('fenwaro-import'), ['--force', ...inputs, 'imported'], { cwd: at, encoding: 'latin1' });
    assert.equal(imported.status, 0, imported.stdout + imported.stderr);
    const native = spawnSync(process.env.FENWARO_LINUX_BINARY, [`imported/${bank}.ini`, bank], { cwd: at, encoding: 'latin1' });
    assert.equal(native.status, 0, native.stdout);
    const xiFiles = readdirSync(join(at, 'imported')).filter((f) => /\.xi$/.test(f));
    assert.deepEqual(xiFiles.sort(), xi);
    // On the page: the files into its one input, the instrument table filled from the importer's XI files.
    const { page, refused, errors } = await openPage();
    const input = await page.$('input[type=file][multiple]');
    await input.uploadFile(...inputs.map((name) => join(at, name)));
    await page.waitForFunction((count) => document.querySelectorAll('#instruments tbody tr').length === count,
      { timeout: 60000 }, xiFiles.length);
    assert.equal(await page.evaluate(() => document.body.dataset.importExitCode), '0');
    assert.equal(await page.$eval('#console', (e) => e.textContent), imported.stdout);
    assert.deepEqual((await tableRows(page)).map((row) => row.file).sort(), xiFiles.sort());
    assert.equal(await page.$eval('#outName', (e) => e.value), bank);
    await page.click('button#convert');
    await page.waitForFunction(() => document.body.dataset.exitCode !== undefined, { timeout: 60000 });
    const downloads = await page.evaluate(async () => {
      const all = {};
      for (const link of document.querySelectorAll('#downloads a[download]')) {
        all[link.download] = Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
      }
      return all;
    });
    for (const name of [`${bank}.fff`, `${bank}.dat`]) {
      assert.ok(downloads[name], `no ${name} on the page`);
      assert.ok(Buffer.from(downloads[name]).equals(readFileSync(join(at, name))), `${name} differs from the Linux programs'`);
    }
    assert.deepEqual(refused, []);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// Every element that Tab reaches on the page (the report's own inside its frame aside), as the
// browser's accessibility tree names it, with the outline it shows while focused.
async function tabThrough(page) {
  // A click on the heading starts Tab's way through the page at its top.
  await page.evaluate(() => document.activeElement?.blur());
  await page.click('h1');
  const frameHandle = await page.$('iframe#report');
  const report = await frameHandle.contentFrame();
  const reached = [];
  for (let i = 0; i < 3000; ++i) {
    await page.keyboard.press('Tab');
    let handle = await page.evaluateHandle(() => document.activeElement);
    // The report's frame is a document of its own origin: while the focus is in it, this one shows its body.
    if (await handle.evaluate((e) => e.tagName === 'BODY')) {
      if (!(await report.evaluate(() => document.hasFocus()))) continue;  // beyond the page, before it comes round
      handle = frameHandle;
    }
    const seen = await handle.evaluate((e) => {
      const style = getComputedStyle(e);
      return { tag: e.tagName, id: e.id, key: e.dataset?.key, scroller: e.scrollWidth > e.clientWidth, outline: style.outlineStyle === 'none' ? 0 : parseFloat(style.outlineWidth),
        text: e.outerHTML.slice(0, 80) };
    });
    if (reached.length && seen.text === reached[0].text) break;
    if (reached.length && reached.at(-1).tag === 'IFRAME' && seen.tag === 'IFRAME') continue;
    const node = await page.accessibility.snapshot({ root: handle, interestingOnly: false });
    reached.push({ ...seen, name: node?.name?.trim() ?? '' });
  }
  return reached;
}

test('every control is reached by Tab with a name and a visible focus; no sideways scroll on a desktop or a phone, light or dark', async () => {
  const xi = readdirSync(exampleXi).map((f) => join(exampleXi, f));
  const damaged = join(dir, 'cut.xi');
  writeFileSync(damaged, readFileSync(join(exampleXi, 'organ.xi')).subarray(0, 300));
  const backgrounds = {};
  for (const [viewport, scheme] of [[{ width: 1280, height: 800 }, 'light'], [{ width: 390, height: 844, isMobile: true, hasTouch: true }, 'dark']]) {
    const { page, errors } = await openPage(viewport);
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    await (await page.$('input[type=file][multiple]')).uploadFile(join(process.env.FENWARO_SOURCE_DIR, 'example', 'demo.ini'), ...xi);
    await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 3);
    const press = async (selector) => (viewport.hasTouch ? (await page.$(selector)).tap() : page.click(selector));
    await press('button#convert');
    await page.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
    // The report loaded in its frame first: a frame that loads while Tab passes through it takes the focus away.
    await (await (await page.$('iframe#report')).contentFrame()).waitForSelector('section.program');
    const widths = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, inner: innerWidth }));
    // On a phone the layout grows to the widest content: the page must be no wider than the screen itself.
    assert.ok(widths.scroll <= widths.inner && widths.inner <= viewport.width,
      `${viewport.width}x${viewport.height}: the page is ${widths.scroll} px wide in a layout of ${widths.inner} px`);
    const reached = await tabThrough(page);
    // What a person operates: all of it reached, each with a name and a focus ring of 2 px or more.
    const expected = await page.evaluate(() => Array.from(document.querySelectorAll(
      'a[href], button, input, select, summary, iframe'), (e) => e).filter((e) => !e.disabled && e.checkVisibility())
      .map((e) => e.outerHTML.slice(0, 80)));
    // Besides them, a box that scrolls sideways is reached too (Chromium lets the keys scroll it); it needs a name as well.
    const texts = reached.filter((r) => !(r.scroller && r.tag === 'PRE')).map((r) => r.text);
    assert.deepEqual([expected.filter((e) => !texts.includes(e)), texts.filter((t) => !expected.includes(t))], [[], []], 'missed by Tab, reached beyond the controls');
    assert.equal(texts.length, expected.length);
    for (const r of reached) {
      assert.ok(r.name.length > 0, `no accessible name: ${r.text}`);
      if (r.tag !== 'IFRAME') assert.ok(r.outline >= 2, `no visible focus: ${r.text}`);
    }
    // A desktop shows 32 keys and a phone 17 (C to the E above the next C), each reached by Tab.
    assert.equal(reached.filter((r) => r.key !== undefined).length, viewport.hasTouch ? 17 : 32);
    // Every key's name stands inside its key, clear of every other key's name.
    const labels = await page.$$eval('#keyboard button', (keys) => keys.map((key) => {
      const range = document.createRange();
      range.selectNodeContents(key);
      const text = range.getBoundingClientRect();
      const box = key.getBoundingClientRect();
      return { name: key.textContent, text: [text.left, text.right, text.top, text.bottom], box: [box.left, box.right, box.top, box.bottom] };
    }));
    for (const { name, text: [l, r, t, b], box: [bl, br, bt, bb] } of labels) {
      assert.ok(l >= bl && r <= br && t >= bt && b <= bb, `${viewport.width} px: ${name} does not fit its key`);
    }
    for (const [i, a] of labels.entries()) {
      for (const other of labels.slice(i + 1)) {
        const apart = a.text[1] <= other.text[0] || other.text[1] <= a.text[0] || a.text[3] <= other.text[2] || other.text[3] <= a.text[2];
        assert.ok(apart, `${viewport.width} px: ${a.name} runs into ${other.name}`);
      }
    }
    // A damaged file's message is marked by a sign, not by colour alone.
    await (await page.$('input[type=file][multiple]')).uploadFile(damaged);
    await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 1);
    await press('button#convert');
    await page.waitForFunction(() => document.querySelector('#instruments td.messages .said')?.textContent, { timeout: 60000 });
    const mark = await page.$eval('#instruments tbody tr:last-child td.messages .said', (cell) => ({
      text: cell.textContent, before: getComputedStyle(cell, '::before').content }));
    assert.match(mark.text, /^ERROR:/);
    assert.match(mark.before, /\u26A0/);
    // A held key is told by aria-pressed and by its shape: a border of another width.
    const key = await page.$('#keyboard button[data-key="60"]');
    const unpressed = await key.evaluate((b) => getComputedStyle(b).borderTopWidth);
    await key.focus();
    await page.keyboard.down('Enter');
    await page.waitForFunction(() => document.querySelector('#keyboard button[data-key="60"]').getAttribute('aria-pressed') === 'true');
    const pressed = await key.evaluate((b) => getComputedStyle(b).borderTopWidth);
    await page.keyboard.up('Enter');
    assert.notEqual(pressed, unpressed);
    backgrounds[scheme] = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.deepEqual(errors, []);
    await page.close();
  }
  // The scheme the system asks for: a light page and a dark one.
  const lightness = (rgb) => rgb.match(/\d+/g).slice(0, 3).map(Number).reduce((a, b) => a + b, 0) / 3;
  assert.ok(lightness(backgrounds.light) > 200, backgrounds.light);
  assert.ok(lightness(backgrounds.dark) < 60, backgrounds.dark);
});

// The organ's XI file with its one sample replaced by `data` (8-bit, no loop).
function oneSampleXi(data) {
  const headers = Buffer.from(readFileSync(join(exampleXi, 'organ.xi')).subarray(0, 338));
  headers.writeUInt32LE(data.length, 298);
  headers.writeUInt32LE(0, 302);
  headers.writeUInt32LE(0, 306);
  headers[312] = 0;  // no loop
  return Buffer.concat([headers, data]);
}

// The rows that show a message, by file name: what stands beside each file.
const withMessages = (rows) => rows.filter((row) => row.messages).map((row) => [row.file, row.messages]);

test('a 129th instrument: the converter\'s words on the program taken twice stand beside it', async () => {
  const at = join(dir, 'many');
  mkdirSync(at);
  const files = Array.from({ length: 129 }, (_, i) => join(at, `p${String(i + 1).padStart(3, '0')}.xi`));
  for (const file of files) copyFileSync(join(exampleXi, 'organ.xi'), file);
  const page = await convertOnPage(files);
  const linux = linuxConversion('many-linux', page.config, files, 'bank');
  const lines = linux.output.split('\n');
  const taken = lines.findIndex((line) => line.startsWith('ERROR: program 128 is already taken'));
  assert.ok(taken >= 0, linux.output);
  assert.match(lines[taken + 1], /^\s+File: p129\.xi won't be converted!$/);
  expectSameAsLinux(page, linux);
  assert.deepEqual(withMessages(page.rows), [['p129.xi', `${lines[taken]}\n${lines[taken + 1]}`]]);
});

// A program typed into a row's field, as the page takes each keystroke.
const typeProgram = (page, row, value) => page.$$eval('#instruments tbody input.program', (inputs, row, value) => {
  inputs[row].value = value;
  inputs[row].dispatchEvent(new Event('input'));
}, row, value);

test('a program typed out of range or taken: the page\'s words as it is typed, and the converter\'s stop, stand beside that file', async () => {
  const files = [join(exampleXi, 'pad.xi'), join(exampleXi, 'kit.xi')];
  const page = await convertOnPage(files, async (p) => {
    const checks = async () => (await tableRows(p)).map((row) => row.check);
    const invalid = () => p.$$eval('#instruments tbody input.program', (inputs) => inputs.map((input) => input.getAttribute('aria-invalid')));
    assert.deepEqual(await checks(), ['', '']);
    // Taken by row 1: the page names that row's file, before any conversion.
    await typeProgram(p, 1, '1');
    const [none, taken] = await checks();
    assert.equal(none, '');
    assert.match(taken, /\b1\b.*pad\.xi/);
    assert.deepEqual(await invalid(), ['false', 'true']);
    await typeProgram(p, 1, '129');
    const [, range] = await checks();
    assert.match(range, /\b129\b.*\b1 to 128\b/);
    assert.doesNotMatch(range, /ini file/);
    await typeProgram(p, 1, '2');
    assert.deepEqual(await checks(), ['', '']);
    assert.deepEqual(await invalid(), ['false', 'false']);
    await typeProgram(p, 1, '129');
  });
  assert.match(page.config.toString('latin1'), /\r\n129 kit\.xi\r\n$/);
  const linux = linuxConversion('range', page.config, files, 'bank');
  const stop = linux.output.split('\n').find((line) => line.startsWith('ERROR:'));
  assert.equal(stop, 'ERROR: progchange number out of range, check ini file!');
  expectSameAsLinux(page, linux);
  assert.deepEqual(withMessages(page.rows), [['kit.xi', stop]]);
  // The page's own words stay beside the converter's.
  assert.match(page.table[1].check, /\b129\b/);
});

test('drum keys: a configuration file\'s K lines come in as typed, are checked as typed, and make the bank the converter makes', async () => {
  const at = join(dir, 'drums');
  mkdirSync(at);
  const xi = ['pad.xi', 'kit.xi', 'organ.xi'].map((f) => join(exampleXi, f));
  writeFileSync(join(at, 'drums.ini'), 'Bank=drums\r\nXI directory=xi\\ XI files\r\nMidi bank=1\r\n1 pad.xi\r\nK36 kit.xi\r\nk38 organ.xi\r\n');
  const page = await convertOnPage([join(at, 'drums.ini'), ...xi], async (p) => {
    assert.deepEqual((await tableRows(p)).map((row) => row.program), ['1', 'K36', 'K38']);
    const checks = async () => (await tableRows(p)).map((row) => row.check);
    // Each as the page says it; the converter's own range is 0 to 127, the program's 1 to 128.
    const cases = [
      ['K36', /^Drum key 36 is row 2 \(kit\.xi\)'s already/],
      ['K128', /^There is no drum key 128: drum keys go from K0 to K127\.$/],
      ['K', /^"K" is not a program: type one from 1 to 128, or K0 to K127 for a drum key\.$/],
      ['36', /^$/],
      ['K0', /^$/],
    ];
    for (const [typed, said] of cases) {
      await typeProgram(p, 2, typed);
      assert.match((await checks())[2], said, typed);
    }
    await typeProgram(p, 2, 'k38');
    assert.deepEqual(await checks(), ['', '', '']);
  }, true);
  assert.equal(page.config.toString('latin1').split('\r\n').slice(3).join('|'), '1 pad.xi|K36 kit.xi|K38 organ.xi|');
  const linux = linuxConversion('drums-linux', page.config, xi, 'drums');
  assert.equal(linux.status, 0, linux.output);
  assert.match(linux.output, /kit\.xi ----->  DrumKey: 36\n/);
  expectSameAsLinux(page, linux);
  // Heard: the kit is one choice, played on channel 10, each key its own drum; a key without one is silent.
  const p = page.page;
  await p.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
  await p.waitForFunction(() => document.querySelector('#program option[value="kit"]'), { timeout: 60000 });
  assert.deepEqual(await p.$$eval('#program option', (all) => all.map((o) => [o.value, o.textContent])),
    [['1', '1: pad.xi, Acoustic Grand Piano'], ['kit', 'Drum kit, channel 10: 2 drum keys']]);
  await p.select('#program', 'kit');
  for (let i = 0; i < 2; ++i) await p.click('#octaveDown');
  const key = (n) => p.$eval(`#keyboard button[data-key="${n}"]`, (b) => ({ silent: b.classList.contains('silent'), label: b.getAttribute('aria-label') }));
  assert.deepEqual(await key(36), { silent: false, label: 'C2 (key 36), Bass Drum 1' });
  assert.deepEqual(await key(38), { silent: false, label: 'D2 (key 38), Acoustic Snare' });
  assert.equal((await key(40)).silent, true);
  // The silent key first, so that no other note's release is still sounding.
  const silent = await levelWhileHeld(p, 40);
  assert.deepEqual([silent.voices, silent.peak], [0, 0], 'a key without a drum sounded');
  const heard = await levelWhileHeld(p, 36);
  assert.ok(heard.peak > 0.001, `the kit's key 36 played nothing: peak ${heard.peak}`);
  await p.close();
});

test('a bank too large for nine .dat files: the converter\'s stop stands beside the instrument that needs a tenth', async () => {
  // The cheapest input that needs a tenth .dat file: one XI file just over half a .dat file's
  // limit (19,827,944 bytes), so that no two fit in one, named by ten lines of the configuration.
  const at = join(dir, 'large');
  mkdirSync(at);
  writeFileSync(join(at, 'big.xi'), oneSampleXi(Buffer.alloc(10000000)));
  const lines = Array.from({ length: 10 }, (_, i) => `${i + 1} big.xi\r\n`).join('');
  writeFileSync(join(at, 'large.ini'), `Bank=large\r\nXI directory=xi\\ XI files\r\nMidi bank=1\r\n${lines}`);
  const page = await convertOnPage([join(at, 'large.ini'), join(at, 'big.xi')], null, false, 10);
  const linux = linuxConversion('large-linux', page.config, [join(at, 'big.xi')], 'large');
  assert.ok(linux.output.split('\n').includes('ERROR: Too many dat files!'), linux.output);
  expectSameAsLinux(page, linux);
  assert.deepEqual(withMessages(page.rows), [['big.xi', 'ERROR: Too many dat files!']]);
  assert.equal(page.rows.length, 10);
  assert.equal(page.rows.findIndex((row) => row.messages), 9);
});

test('on a phone, a touch on an on-screen key starts the audio and a note, with no exemption from the browser\'s rule on sound', async () => {
  const phone = await launch(puppeteer, chromium, { audioNeedsGesture: true });
  try {
    const page = await phone.newPage();
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(process.env.FENWARO_STUDIO).href, { waitUntil: 'load' });
    const xi = readdirSync(exampleXi).map((f) => join(exampleXi, f));
    await (await page.$('input[type=file][multiple]')).uploadFile(join(process.env.FENWARO_SOURCE_DIR, 'example', 'demo.ini'), ...xi);
    await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 3);
    await (await page.$('button#convert')).tap();
    await page.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.fenwaroStudio.sampleRate()), undefined, 'the audio started before a touch');
    const key = await page.$('#keyboard button[data-key="64"]');
    await key.scrollIntoView();
    const box = await key.boundingBox();
    await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height - 4);
    await page.waitForFunction(() => document.body.dataset.playerReady === 'true', { timeout: 30000 });
    const level = await measure(page, 0.5);
    const pressed = await key.evaluate((b) => b.getAttribute('aria-pressed'));
    await page.touchscreen.touchEnd();
    assert.equal(pressed, 'true');
    assert.ok(level.peak > 0.01, `the touch played nothing: peak ${level.peak}`);
    assert.ok(level.voices >= 1);
    await page.waitForFunction(() => document.querySelector('#keyboard button[data-key="64"]').getAttribute('aria-pressed') === 'false');
    assert.deepEqual(errors, []);
  } finally {
    await phone.close();
  }
});

// Watched from outside the page, before its script runs: every AudioContext it makes, every worklet node, and
// the keys of the note-ons it sends them. A start-up of its own per key would sound where the page no longer looks.
// The worklet's module loads only once the test lets it (window.audioSeen.letLoad), as on a slow machine,
// so that the keys all fall into the start-up however long the test takes to press them.
function watchAudio() {
  let letLoad;
  const loading = new Promise((resolve) => { letLoad = resolve; });
  window.audioSeen = { contexts: 0, nodes: [], on: [], letLoad };
  const Context = window.AudioContext;
  window.AudioContext = class extends Context {
    constructor(...args) {
      super(...args);
      ++window.audioSeen.contexts;
    }
  };
  const Node = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Node {
    constructor(...args) {
      super(...args);
      window.audioSeen.nodes.push(this);
      const post = this.port.postMessage.bind(this.port);
      this.port.postMessage = (message, ...rest) => {
        if (message?.type === 'on') window.audioSeen.on.push(message.key);
        return post(message, ...rest);
      };
    }
  };
  const addModule = AudioWorklet.prototype.addModule;
  AudioWorklet.prototype.addModule = function (...args) {
    return loading.then(() => addModule.apply(this, args));
  };
}
// The voices sounding in each worklet node the page made, as the worklet itself counts them.
const workletVoices = (page) => page.evaluate(() => Promise.all(window.audioSeen.nodes.map((node) => new Promise((resolve) => {
  const listen = (event) => {
    if (event.data.type !== 'voices') return;
    node.port.removeEventListener('message', listen);
    resolve(event.data.voices);
  };
  node.port.addEventListener('message', listen);
  node.port.postMessage({ type: 'voices' });
}))));

test('a chord as the very first notes: one audio start-up for all its keys, a key let go during it never sounds, and no voice is left once all are let go', async () => {
  const { page, errors } = await openPage(undefined, watchAudio);
  const xi = readdirSync(exampleXi).map((f) => join(exampleXi, f));
  await (await page.$('input[type=file][multiple]')).uploadFile(join(process.env.FENWARO_SOURCE_DIR, 'example', 'demo.ini'), ...xi);
  await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 3);
  await page.click('button#convert');
  await page.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
  // Program 1, the organ: a looped sample, heard for as long as its key is held.
  await page.select('#program', '1');
  await page.evaluate(() => document.activeElement?.blur());
  assert.equal(await page.evaluate(() => window.audioSeen.contexts), 0, 'the audio started before a key');
  // Z, C and B (keys 60, 64 and 67) pressed together as the first notes, Z let go again, all within the start-up.
  for (const code of ['KeyZ', 'KeyC', 'KeyB']) await page.keyboard.down(code);
  await page.keyboard.up('KeyZ');
  await page.evaluate(() => window.audioSeen.letLoad());
  await page.waitForFunction(() => document.body.dataset.playerReady === 'true', { timeout: 30000 });
  await page.waitForFunction(() => document.getElementById('voices').textContent === '2', { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.audioSeen.contexts), 1);
  assert.deepEqual(await page.evaluate(() => window.audioSeen.on.sort()), [64, 67]);
  assert.deepEqual(await workletVoices(page), [2]);
  // Let go: the page's count and the worklet's own both come to 0 as the organ's release ends.
  await page.keyboard.up('KeyC');
  await page.keyboard.up('KeyB');
  await page.waitForFunction(() => document.getElementById('voices').textContent === '0', { timeout: 30000 });
  let voices;
  for (let i = 0; i < 20 && (voices = await workletVoices(page)).some((n) => n > 0); ++i) await new Promise((resolve) => setTimeout(resolve, 250));
  assert.deepEqual(voices, [0], 'a voice sounds on after every key was let go');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a program typed as one taken already: the converter\'s words stand beside that row alone, not beside the rows converted after it', async () => {
  const at = join(dir, 'taken');
  mkdirSync(at);
  const files = Array.from({ length: 40 }, (_, i) => join(at, `p${String(i + 1).padStart(3, '0')}.xi`));
  for (const file of files) copyFileSync(join(exampleXi, 'organ.xi'), file);
  const page = await convertOnPage(files, async (p) => {
    await p.evaluate(() => {
      const input = document.querySelectorAll('#instruments tbody input.program')[4];
      input.value = '3';
      input.dispatchEvent(new Event('input'));
    });
  });
  const linux = linuxConversion('taken-linux', page.config, files, 'bank');
  const lines = linux.output.split('\n');
  const taken = lines.findIndex((line) => line.startsWith('ERROR: program 3 is already taken'));
  assert.ok(taken >= 0, linux.output);
  assert.match(lines[taken + 1], /^\s+File: p005\.xi won't be converted!$/);
  // The indented progress line after the message, which is no part of it.
  assert.match(lines[taken + 2], /^\s+p006\.xi ----->  MidiPrg:\s+6$/);
  expectSameAsLinux(page, linux);
  assert.deepEqual(withMessages(page.rows), [['p005.xi', `${lines[taken]}\n${lines[taken + 1]}`]]);
});

// The XI files and notes that fenwaro-import lists for one module alone ("  01piano.xi  1  ..." and "    - ...").
function importerListing(at, module) {
  const run = spawnSync(linuxProgram('fenwaro-import'), ['--list', module], { cwd: at, encoding: 'latin1' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  const listed = {};
  let xi = null;
  for (const line of run.stdout.split('\n')) {
    const named = line.match(/^ {2}(\S+\.xi) /);
    if (named) listed[xi = named[1]] = [];
    else if (xi && /^\s+- /.test(line)) listed[xi].push(line.trim());
  }
  return listed;
}

test('one file that cannot be used among others: left out with its words, and the rest make the bank that the native programs make of them', async () => {
  // A stray text file among 40 XI files: the bank of the 40, by order.
  const at = join(dir, 'stray');
  mkdirSync(at);
  const files = Array.from({ length: 40 }, (_, i) => join(at, `p${String(i + 1).padStart(3, '0')}.xi`));
  for (const file of files) copyFileSync(join(exampleXi, 'organ.xi'), file);
  writeFileSync(join(at, 'notes.txt'), 'Remember: the pad needs a longer release.\n');
  const page = await convertOnPage([...files.slice(0, 20), join(at, 'notes.txt'), ...files.slice(20)], null, true, 41);
  assert.equal(page.configAfter.toString('latin1'), 'Bank=fenwaro bank\r\nXI directory=xi\\ XI files\r\nMidi bank=1\r\n' +
    files.map((file, i) => `${i + 1} ${file.split('/').pop()}\r\n`).join(''));
  const linux = linuxConversion('stray-linux', page.configAfter, files, 'bank');
  assert.equal(linux.status, 0, linux.output);
  expectSameAsLinux(page, linux);
  const stray = page.table[20];
  assert.deepEqual([stray.file, stray.leftOut, stray.messages], ['notes.txt', true, '']);
  assert.notEqual(stray.check, '', 'no word on why notes.txt is left out');
  assert.deepEqual(page.table.filter((row) => row.leftOut).length, 1);
  assert.match(await page.page.$eval('#buildStatus', (e) => e.textContent), /Left out.*notes\.txt/);
  await page.page.close();

  // A module that the importer refuses among two it takes: the bank of those two.
  const mods = join(dir, 'refused');
  const made = spawnSync(process.env.FENWARO_WRITE_IMPORT_INPUTS, [mods], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  writeFileSync(join(mods, 'junk.xm'), 'These bytes are no module at all. '.repeat(100));
  const inputs = ['song.xm', 'junk.xm', 'tune.s3m'];
  const refused = spawnSync(linuxProgram('fenwaro-import'), ['--force', ...inputs, 'all'], { cwd: mods, encoding: 'latin1' });
  assert.equal(refused.status, 2, refused.stdout + refused.stderr);
  const good = spawnSync(linuxProgram('fenwaro-import'), ['--force', 'song.xm', 'tune.s3m', 'imported'], { cwd: mods, encoding: 'latin1' });
  assert.equal(good.status, 0, good.stdout + good.stderr);
  const native = spawnSync(process.env.FENWARO_LINUX_BINARY, ['imported/song.ini', 'song'], { cwd: mods, encoding: 'latin1' });
  assert.equal(native.status, 0, native.stdout);
  const xiFiles = readdirSync(join(mods, 'imported')).filter((f) => /\.xi$/.test(f));
  const { page: modPage, refused: asked, errors } = await openPage();
  await (await modPage.$('input[type=file][multiple]')).uploadFile(...inputs.map((name) => join(mods, name)));
  await modPage.waitForFunction((n) => document.querySelectorAll('#instruments tbody tr').length === n, { timeout: 60000 }, xiFiles.length + 1);
  // The importer's words on the file it refused, beside that file; its text of both runs in the console.
  const rows = await tableRows(modPage);
  assert.deepEqual(rows.filter((row) => row.leftOut).map((row) => [row.file, row.messages]), [['junk.xm', refused.stderr.trim()]]);
  assert.deepEqual(rows.filter((row) => !row.leftOut).map((row) => row.file).sort(), xiFiles.sort());
  assert.equal(await modPage.$eval('#console', (e) => e.textContent), refused.stdout + refused.stderr + good.stdout);
  assert.match(await modPage.$eval('#buildStatus', (e) => e.textContent), /Left out.*junk\.xm/);
  await modPage.click('button#convert');
  await modPage.waitForFunction(() => document.body.dataset.exitCode !== undefined, { timeout: 60000 });
  const downloads = await modPage.evaluate(async () => {
    const all = {};
    for (const link of document.querySelectorAll('#downloads a[download]')) all[link.download] = Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
    return all;
  });
  for (const name of ['song.fff', 'song.dat']) assert.ok(Buffer.from(downloads[name] ?? []).equals(readFileSync(join(mods, name))), `${name} differs from the Linux programs'`);
  assert.deepEqual(asked, []);
  assert.deepEqual(errors, []);
  await modPage.close();
});

// Drags a row by its number to the middle of another row, with the mouse.
async function dragRow(page, from, to) {
  const [handle, target] = await Promise.all([page.$(`#instruments tbody tr:nth-child(${from + 1}) button.move`),
    page.$(`#instruments tbody tr:nth-child(${to + 1})`)]);
  const a = await handle.boundingBox();
  const b = await target.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2, b.y + b.height * (to < from ? 0.25 : 0.75), { steps: 8 });
  await page.mouse.up();
}

test('rows removed and moved by drag and by the arrow keys: programs by order follow the rows, typed ones stay with them, the configuration\'s lines take the rows\' order', async () => {
  const at = join(dir, 'rows');
  mkdirSync(at);
  const names = ['a.xi', 'b.xi', 'c.xi', 'd.xi'];
  names.forEach((name, i) => copyFileSync(join(exampleXi, ['organ.xi', 'pad.xi', 'kit.xi', 'organ.xi'][i]), join(at, name)));
  const head = 'Bank=fenwaro bank\r\nXI directory=xi\\ XI files\r\nMidi bank=1\r\n';
  const lines = (...pairs) => head + pairs.map(([program, file]) => `${program} ${file}\r\n`).join('');
  const page = await convertOnPage(names.map((name) => join(at, name)), async (p) => {
    const config = async () => (await configFile(p)).toString('latin1');
    assert.equal(await config(), lines([1, 'a.xi'], [2, 'b.xi'], [3, 'c.xi'], [4, 'd.xi']));
    // By the keys: c.xi up two rows, the focus staying on it; programs by order follow.
    await p.focus('#instruments tbody tr:nth-child(3) button.move');
    await p.keyboard.press('ArrowUp');
    await p.keyboard.press('ArrowUp');
    assert.match(await p.evaluate(() => document.activeElement.getAttribute('aria-label')), /^Row 1 of 4, c\.xi/);
    assert.equal(await config(), lines([1, 'c.xi'], [2, 'a.xi'], [3, 'b.xi'], [4, 'd.xi']));
    // Removed: b.xi.
    await p.click('#instruments tbody tr:nth-child(3) button.remove');
    assert.equal(await config(), lines([1, 'c.xi'], [2, 'a.xi'], [3, 'd.xi']));
    // A program typed: from now on each program stays with its row.
    await p.$eval('#instruments tbody tr:nth-child(2) input.program', (input) => {
      input.value = '50';
      input.dispatchEvent(new Event('input'));
    });
    assert.equal(await p.$eval('#byOrder', (e) => e.checked), false);
    assert.equal(await config(), lines([1, 'c.xi'], [50, 'a.xi'], [3, 'd.xi']));
    // By drag: d.xi to the top, then a.xi to the bottom.
    await dragRow(p, 2, 0);
    assert.equal(await config(), lines([3, 'd.xi'], [1, 'c.xi'], [50, 'a.xi']));
    await dragRow(p, 2, 1);
    assert.equal(await config(), lines([3, 'd.xi'], [50, 'a.xi'], [1, 'c.xi']));
    await p.keyboard.press('End');
    assert.equal(await config(), lines([3, 'd.xi'], [1, 'c.xi'], [50, 'a.xi']));
  }, false, 4);
  assert.deepEqual(page.rows.map((row) => row.file), ['d.xi', 'c.xi', 'a.xi']);
  const linux = linuxConversion('rows-linux', page.config, ['d.xi', 'c.xi', 'a.xi'].map((name) => join(at, name)), 'bank');
  assert.equal(linux.status, 0, linux.output);
  expectSameAsLinux(page, linux);
});

test('instruments taken out of modules: each row names its module and keeps the importer\'s notes after Convert; a renamed XI file makes the same bank', async () => {
  const at = join(dir, 'sources');
  const made = spawnSync(process.env.FENWARO_WRITE_IMPORT_INPUTS, [at], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const modules = ['song.xm', 'tune.s3m', 'lead.it'];
  const expected = [];
  for (const module of modules) for (const [xi, notes] of Object.entries(importerListing(at, module))) expected.push({ file: xi, from: `from ${module}`, notes: notes.join('\n') });
  assert.ok(expected.some((row) => row.notes), 'the fixture has no notes');
  const byFile = (rows) => rows.map(({ file, from, notes }) => ({ file, from, notes })).sort((a, b) => a.file.localeCompare(b.file));
  const page = await convertOnPage(modules.map((name) => join(at, name)), async (p) => {
    assert.deepEqual(byFile(await tableRows(p)), byFile(expected));
    // 01piano.xi named piano.xi.
    const name = await p.$$eval('#instruments td.file input', (inputs) => inputs.findIndex((input) => input.value === '01piano.xi'));
    await p.$$eval('#instruments td.file input', (inputs, at) => {
      inputs[at].value = 'piano.xi';
      inputs[at].dispatchEvent(new Event('input'));
    }, name);
  }, false, expected.length);
  // After Convert, the converter's text is in the console, the importer's notes still beside their rows.
  const renamed = expected.map((row) => (row.file === '01piano.xi' ? { ...row, file: 'piano.xi' } : row));
  assert.deepEqual(byFile(page.table), byFile(renamed));
  assert.match(page.config.toString('latin1'), /\r\n1 piano\.xi\r\n/);
  const imported = spawnSync(linuxProgram('fenwaro-import'), ['--force', ...modules, 'imported'], { cwd: at, encoding: 'latin1' });
  assert.equal(imported.status, 0, imported.stdout + imported.stderr);
  copyFileSync(join(at, 'imported', '01piano.xi'), join(at, 'imported', 'piano.xi'));
  const linux = linuxConversion('sources-linux', page.config, renamed.map((row) => join(at, 'imported', row.file)), 'song');
  assert.equal(linux.status, 0, linux.output);
  expectSameAsLinux(page, linux);
});

// A colour's lightness, 0 to 255.
const lightness = (rgb) => rgb.match(/\d+/g).slice(0, 3).map(Number).reduce((a, b) => a + b, 0) / 3;

test('at 1280 and 390 px, light and dark: no sideways scroll, numbers whole, a piano\'s keys, the Hear view told of the bank, old results gone with new files, a word on Convert with nothing in', async () => {
  const at = join(dir, 'layout');
  const made = spawnSync(process.env.FENWARO_WRITE_IMPORT_INPUTS, [at], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  // A recording whose long name becomes the bank's and the zip's, and an XI file of a long name without the XI
  // identification, whose long warning shows beside it.
  const recording = join(at, 'a_recording_of_the_grand_piano_in_the_evening_hall_take_3.wav');
  copyFileSync(join(at, 'sine.wav'), recording);
  const stranger = join(at, 'an_organ_saved_by_another_tracker_without_its_header.xi');
  const organ = Buffer.from(readFileSync(join(exampleXi, 'organ.xi')));
  organ.write('extended', 0, 'latin1');
  writeFileSync(stranger, organ);
  for (const width of [1280, 390]) {
    for (const scheme of ['light', 'dark']) {
      const viewport = width < 500 ? { width, height: 844, isMobile: true, hasTouch: true } : { width, height: 800 };
      const where = `${width} px, ${scheme}`;
      const { page, errors } = await openPage(viewport);
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      const press = async (selector) => (viewport.hasTouch ? (await page.$(selector)).tap() : page.click(selector));
      // Convert with nothing in: a word, and no bank.
      await press('button#convert');
      await page.waitForFunction(() => document.getElementById('buildStatus').textContent !== '', { timeout: 10000 });
      assert.equal(await page.$$eval('#downloads li', (items) => items.length), 0, where);
      await (await page.$('input[type=file][multiple]')).uploadFile(recording, join(exampleXi, 'organ.xi'), join(exampleXi, 'pad.xi'), stranger);
      await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 4, { timeout: 60000 });
      await press('button#convert');
      await page.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
      await page.waitForFunction(() => Array.from(document.querySelectorAll('#instruments .said')).some((e) => e.textContent), { timeout: 10000 });
      const widths = await page.evaluate(() => ({ scroll: document.scrollingElement.scrollWidth, inner: innerWidth }));
      assert.ok(widths.scroll <= widths.inner && widths.inner <= width, `${where}: the page is ${widths.scroll} px wide in a layout of ${widths.inner} px`);
      // Each number in the table on one line.
      const sizes = await page.$$eval('#instruments td.number', (cells) => cells.filter((cell) => cell.checkVisibility() && cell.textContent)
        .map((cell) => { const range = document.createRange(); range.selectNodeContents(cell); return [cell.textContent, range.getClientRects().length]; }));
      if (width >= 1280) assert.ok(sizes.length >= 4, where);
      for (const [text, lines] of sizes) assert.equal(lines, 1, `${where}: ${text} is broken over ${lines} lines`);
      // White keys light and black keys dark, in either scheme, each name readable on its key.
      const keys = await page.$$eval('#keyboard button', (all) => all.map((key) => ({ black: key.classList.contains('black'),
        background: getComputedStyle(key).backgroundColor, color: getComputedStyle(key).color })));
      for (const key of keys) {
        assert.ok(key.black ? lightness(key.background) < 80 : lightness(key.background) > 180, `${where}: a key of ${key.background}`);
        assert.ok(Math.abs(lightness(key.background) - lightness(key.color)) > 120, `${where}: a name of ${key.color} on ${key.background}`);
      }
      // The Hear view: the bank is there, and each program is named by its file.
      const config = (await configFile(page)).toString('latin1');
      assert.match(await page.$eval('#zipDownload a', (e) => e.download), /^a_recording_of_the_grand_piano_in_the_evening_hall_take_3\.zip$/);
      const fff = await page.$eval('#downloads a[download$=".fff"]', (e) => e.download);
      const hear = await page.$eval('#playerStatus', (e) => e.textContent);
      assert.ok(hear.includes(fff) && !/Build a bank/.test(hear), `${where}: ${hear}`);
      const programs = await page.$$eval('#program option', (all) => all.map((o) => [o.value, o.textContent]));
      // Each named by its file, then by its General MIDI name.
      assert.deepEqual(programs.map(([n, text]) => [n, text.split(', ')[0]]),
        Array.from(config.matchAll(/\r\n(\d+) (\S+)(?=\r\n)/g), ([, n, file]) => [n, `${n}: ${file}`]));
      assert.equal(programs.length, 4, config);
      // New files: the downloads, the report, the player's bank of those before are gone.
      await (await page.$('input[type=file][multiple]')).uploadFile(join(exampleXi, 'kit.xi'));
      await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 1, { timeout: 10000 });
      const after = await page.evaluate(() => ({ downloads: document.querySelectorAll('#downloads li').length,
        report: document.getElementById('report').hidden, hear: document.getElementById('playerStatus').textContent,
        programs: Array.from(document.querySelectorAll('#program option'), (o) => o.textContent), console: document.getElementById('console').textContent }));
      assert.deepEqual([after.downloads, after.report, after.hear.includes(fff), after.programs, after.console], [0, true, false, ['1'], ''], where);
      assert.deepEqual(errors, [], where);
      await page.close();
    }
  }
});

test('a program with an empty sample: its keys are hatched and silent, the others sound, and the report says the sample is empty', async () => {
  // The kit's second sample (keys 48 to 71) emptied, its third (72 up) looped and its envelope off, so that it sounds while held.
  const at = join(dir, 'gap');
  mkdirSync(at);
  const kit = readFileSync(join(exampleXi, 'kit.xi'));
  const count = kit.readUInt16LE(296);
  const lengths = Array.from({ length: count }, (_, i) => kit.readUInt32LE(298 + 40 * i));
  assert.equal(count, 3);
  const headers = Buffer.from(kit.subarray(0, 298 + 40 * count));
  headers.fill(0, 298 + 40, 298 + 40 + 12);  // length, loop start, loop length
  headers.writeUInt32LE(0, 298 + 80 + 4);
  headers.writeUInt32LE(lengths[2], 298 + 80 + 8);
  headers[298 + 80 + 14] |= 1;  // forward loop
  headers[266] = 0;  // no volume envelope: full level while a key is held
  const data = 298 + 40 * count;
  writeFileSync(join(at, 'gap.xi'), Buffer.concat([headers, kit.subarray(data, data + lengths[0]), kit.subarray(data + lengths[0] + lengths[1])]));
  writeFileSync(join(at, 'gap.ini'), 'Bank=gap\r\nXI directory=xi\\ XI files\r\nMidi bank=1\r\n24 gap.xi\r\n');
  // Which keys the emptied sample's wave takes, as the Linux inspector reads the Linux converter's bank.
  const linux = linuxConversion('gap-linux', readFileSync(join(at, 'gap.ini')), [join(at, 'gap.xi')], 'gap');
  assert.equal(linux.status, 0, linux.output);
  const dump = spawnSync(linuxProgram('fenwaro-dump'), ['gap.fff'], { cwd: join(dir, 'gap-linux'), encoding: 'utf8' });
  const [, low, high] = dump.stdout.match(/keys (\d+) to (\d+), sample 2,/);
  const page = await convertOnPage([join(at, 'gap.ini'), join(at, 'gap.xi')], null, true, 1);
  expectSameAsLinux(page, linux);
  const p = page.page;
  await p.waitForFunction(() => document.body.dataset.reportExitCode !== undefined, { timeout: 60000 });
  assert.equal(await p.$eval('#program', (e) => e.value), '24');
  const keys = await p.$$eval('#keyboard button', (all) => all.map((key) => ({ key: Number(key.dataset.key), silent: key.classList.contains('silent'),
    label: key.getAttribute('aria-label'), pattern: getComputedStyle(key).backgroundImage })));
  const shown = keys.map(({ key }) => key);
  assert.deepEqual(keys.filter((k) => k.silent).map((k) => k.key), shown.filter((key) => key >= Number(low) && key <= Number(high)));
  assert.ok(keys.some((k) => k.silent) && keys.some((k) => !k.silent));
  for (const k of keys) {
    assert.equal(/silent/.test(k.label), k.silent, k.label);
    assert.equal(k.pattern !== 'none', k.silent, `key ${k.key}: ${k.pattern}`);
  }
  assert.match(await p.$eval('#keyNote', (e) => e.textContent), new RegExp(`\\b${low} to ${high}\\b`));
  // What is heard: nothing from a hatched key, the looped sample from one beyond them.
  const silent = await levelWhileHeld(p, Number(high));
  const sounding = await levelWhileHeld(p, Number(high) + 1);
  assert.equal(silent.peak, 0);
  assert.ok(sounding.peak > 0.01, `key ${Number(high) + 1} played nothing: peak ${sounding.peak}`);
  // The report on the emptied sample's wave: empty, not unreadable.
  const frame = await (await p.$('iframe#report')).contentFrame();
  const note = await frame.$eval('article.wave[data-wave="2"]', (wave) => wave.textContent);
  assert.match(note, /empty/);
  assert.doesNotMatch(note, /could not be read/);
  await p.close();
});

test('a large bank is zipped off the page\'s thread; files dropped anywhere come in; a MIDI file alone gets a word, and its WAV file plays on the page', async () => {
  // 18 MB of noise, which deflate cannot shrink: the slowest zip of a bank that one .dat file holds.
  const at = join(dir, 'noise');
  mkdirSync(at);
  writeFileSync(join(at, 'noise.xi'), oneSampleXi(randomBytes(18000000)));
  const page = await convertOnPage([join(at, 'noise.xi')], async (p) => {
    // The longest the page's thread keeps a timer waiting, from Convert on.
    await p.evaluate(() => {
      window.longestWait = 0;
      let last = performance.now();
      const tick = () => {
        const now = performance.now();
        window.longestWait = Math.max(window.longestWait, now - last);
        last = now;
        if (document.body.dataset.exitCode === undefined) setTimeout(tick, 10);
      };
      setTimeout(tick, 10);
    });
  }, true);
  const longest = await page.page.evaluate(() => window.longestWait);
  await page.page.close();
  const linux = linuxConversion('noise-linux', page.config, [join(at, 'noise.xi')], 'bank');
  expectSameAsLinux(page, linux);
  assert.ok(longest < 400, `the page stood still for ${Math.round(longest)} ms`);

  const songAt = join(dir, 'song');
  mkdirSync(songAt);
  copyFileSync(join(process.env.FENWARO_SOURCE_DIR, 'fuzz', 'corpus', 'midi', 'format1_tempo'), join(songAt, 'song.mid'));
  const { page: p, errors } = await openPage();
  await p.evaluate(() => window.addEventListener('drop', (event) => { window.dropKept = event.defaultPrevented; }));
  // Dropped on the heading, far from the file input: the MIDI file alone, then the example's files.
  const drop = async (files) => {
    const box = await (await p.$('h1')).boundingBox();
    const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const data = { items: [], files, dragOperationsMask: 1 };
    await p.mouse.dragEnter(point, data);
    await p.mouse.dragOver(point, data);
    await p.mouse.drop(point, data);
  };
  await drop([join(songAt, 'song.mid')]);
  await p.waitForFunction(() => /song\.mid/.test(document.getElementById('renderStatus').textContent), { timeout: 10000 });
  assert.equal(await p.evaluate(() => window.dropKept), true, 'the browser was left to open the dropped file');
  const xi = readdirSync(exampleXi).map((f) => join(exampleXi, f));
  await drop([join(process.env.FENWARO_SOURCE_DIR, 'example', 'demo.ini'), ...xi]);
  await p.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 3, { timeout: 10000 });
  await p.click('button#convert');
  await p.waitForFunction(() => document.body.dataset.renderExitCode !== undefined, { timeout: 60000 });
  const native = join(songAt, 'demo');
  const built = spawnSync(process.env.FENWARO_LINUX_BINARY, ['example/demo.ini', native], { cwd: process.env.FENWARO_SOURCE_DIR, encoding: 'latin1' });
  assert.equal(built.status, 0, built.stdout);
  const render = spawnSync(linuxProgram('fenwaro-play'), ['demo.fff', 'song.wav', '--midi', 'song.mid'], { cwd: songAt, encoding: 'utf8' });
  assert.equal(render.status, 0, render.stderr);
  const wav = readFileSync(join(songAt, 'song.wav'));
  // The player on the page plays the file that the Linux player writes, as long as its data chunk says.
  const heard = await p.evaluate(async () => {
    const player = document.querySelector('#renders audio');
    if (player.readyState < 1) await new Promise((resolve) => player.addEventListener('loadedmetadata', resolve, { once: true }));
    return { duration: player.duration, bytes: Array.from(new Uint8Array(await (await fetch(player.src)).arrayBuffer())) };
  });
  assert.ok(Buffer.from(heard.bytes).equals(wav), 'the page plays another file than the Linux player writes');
  const dataAt = wav.indexOf('data');
  const seconds = wav.readUInt32LE(dataAt + 4) / (wav.readUInt16LE(32) * wav.readUInt32LE(24));
  assert.ok(Math.abs(heard.duration - seconds) < 0.01, `${heard.duration} s played, ${seconds} s written`);
  assert.deepEqual(errors, []);
  await p.close();
});

// The editor: a row's Edit pressed, the editor shown with its instrument's figures.
async function openEditor(files, row = 1) {
  const opened = await openPage();
  await (await opened.page.$('input[type=file][multiple]')).uploadFile(...files);
  await opened.page.waitForFunction((n) => document.querySelectorAll('#instruments tbody tr').length === n, {}, files.length);
  await opened.page.click(`#instruments tbody tr:nth-child(${row}) button.edit`);
  await opened.page.waitForFunction(() => !document.getElementById('editor').hidden && document.getElementById('pitch').textContent);
  return opened;
}
// The XI file as the editor offers it for download.
const editedXi = async (page) => Buffer.from(await page.evaluate(async () => Array.from(new Uint8Array(await (await fetch(
  document.getElementById('editDownload').href)).arrayBuffer()))));
// A number typed into one of the editor's fields, taken as a person leaves it.
async function typeInto(page, id, value) {
  await page.click(`#${id}`, { clickCount: 3 });
  await page.keyboard.type(String(value));
  await page.keyboard.press('Tab');
}
// A drag with the mouse from one point to another, in steps.
async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}
// Convert pressed: the page's bank, by file name.
async function convertedBank(page) {
  await page.click('button#convert');
  await page.waitForFunction(() => document.body.dataset.exitCode !== undefined, { timeout: 60000 });
  const files = await page.evaluate(async () => {
    const out = {};
    for (const link of document.querySelectorAll('#downloads a[download]')) {
      if (/\.(fff|dat)$/.test(link.download)) out[link.download] = Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
    }
    return out;
  });
  return Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes)]));
}
// An 8-bit XI file of one sample from the organ's headers: `values` delta-coded, its loop as given.
function loopedXi(values, loopStart, loopLength, type) {
  const headers = Buffer.from(readFileSync(join(exampleXi, 'organ.xi')).subarray(0, 338));
  headers.writeInt32LE(values.length, 298);
  headers.writeInt32LE(loopStart, 302);
  headers.writeInt32LE(loopLength, 306);
  headers[311] = 0;  // finetune
  headers[312] = type;
  headers[314] = 0;  // relative note
  const data = Buffer.alloc(values.length);
  let previous = 0;
  values.forEach((v, i) => { data[i] = (v - previous) & 0xff; previous = v; });
  return Buffer.concat([headers, data]);
}

test('a loop dragged on the waveform: its start and end land in the XI file as the drag puts them, or on the nearest zero crossing, the keys play it at once, and the downloaded XI file, or the zip of every row\'s, makes natively the page\'s bank', async () => {
  const at = join(dir, 'loop-drag');
  mkdirSync(at);
  // 1,000 frames of a slow ramp, looped forward from frame 100 for 800 frames.
  writeFileSync(join(at, 'ramp.xi'), loopedXi(Array.from({ length: 1000 }, (_, i) => ((i % 200) - 100) & 0xff), 100, 800, 1));
  const { page, refused, errors } = await openEditor([join(at, 'ramp.xi'), join(exampleXi, 'organ.xi')]);
  await (await page.$('#wave')).scrollIntoView();
  const box = await (await page.$('#wave')).boundingBox();
  const y = box.y + box.height / 2;
  const xOf = (frame) => box.x + (frame / 1000) * box.width;
  // The frame under a point: its share of the waveform's width, of the sample's 1,000 frames.
  const frameAt = (x) => Math.round(((x - box.x) / box.width) * 1000);
  const startTo = xOf(250.7);
  await drag(page, { x: xOf(100), y }, { x: startTo, y });
  const endTo = xOf(700.6);
  await drag(page, { x: xOf(900), y }, { x: endTo, y });
  const start = frameAt(startTo);
  const end = frameAt(endTo);
  assert.ok(Math.abs(start - 250) <= 1 && Math.abs(end - 700) <= 1, `${start} ${end}`);
  let xi = await editedXi(page);
  assert.deepEqual([xi.readInt32LE(302), xi.readInt32LE(306), xi[312]], [start, end - start, 1]);
  assert.deepEqual([await page.$eval('#loopStart', (e) => Number(e.value)), await page.$eval('#loopLength', (e) => Number(e.value))], [start, end - start]);
  // Every byte but the loop's eight is the file's own.
  const original = readFileSync(join(at, 'ramp.xi'));
  assert.ok(Buffer.concat([xi.subarray(0, 302), xi.subarray(310)]).equals(Buffer.concat([original.subarray(0, 302), original.subarray(310)])));
  // Snapped: the ramp crosses zero at every hundredth frame (from -1 to 0 at 100, 300, ...; from 99 to -100 at 200, 400, ...).
  await page.click('#snap');
  await drag(page, { x: xOf(start), y }, { x: xOf(333.3), y });
  await drag(page, { x: xOf(end), y }, { x: xOf(861.2), y });
  xi = await editedXi(page);
  assert.deepEqual([xi.readInt32LE(302), xi.readInt32LE(306)], [300, 600]);

  // The edited instrument sounds on the editor's key without a Convert.
  const button = await page.$('#editPlay');
  await button.scrollIntoView();
  const key = await button.boundingBox();
  await page.mouse.move(key.x + key.width / 2, key.y + key.height / 2);
  await page.mouse.down();
  await page.waitForFunction(() => document.body.dataset.previewReady === 'true', { timeout: 30000 });
  const heard = await measure(page, 0.4);
  await page.mouse.up();
  assert.ok(heard.peak > 0.01, `the edited instrument played nothing: peak ${heard.peak}`);

  const bank = await convertedBank(page);
  // The downloaded file, under its row's name, and the organ's through the Linux converter with the page's configuration file.
  mkdirSync(join(at, 'downloaded'));
  writeFileSync(join(at, 'downloaded', 'ramp.xi'), xi);
  const linux = linuxConversion('loop-drag-linux', await configFile(page), [join(at, 'downloaded', 'ramp.xi'), join(exampleXi, 'organ.xi')], 'bank');
  assert.equal(linux.status, 0, linux.output);
  assert.deepEqual(Object.keys(bank).sort(), Object.keys(linux.files).sort());
  for (const [name, bytes] of Object.entries(linux.files)) assert.ok(bank[name].equals(bytes), `${name} differs from the one made of the downloaded XI file`);
  // The zip of every row's XI file with the configuration file, unzipped and converted as it is.
  await page.click('#xiZip');
  await page.waitForSelector('#xiDownloads a[download]');
  const zipped = await page.$eval('#xiDownloads a[download]', async (link) => ({ name: link.download,
    bytes: Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer())) }));
  assert.equal(zipped.name, 'bank-xi.zip');
  writeFileSync(join(at, 'bank-xi.zip'), Buffer.from(zipped.bytes));
  const unzip = spawnSync('unzip', ['-q', 'bank-xi.zip', '-d', 'zipped'], { cwd: at, encoding: 'utf8' });
  assert.equal(unzip.status, 0, unzip.stderr);
  assert.ok(readFileSync(join(at, 'zipped', 'xi', 'ramp.xi')).equals(xi));
  const fromZip = spawnSync(process.env.FENWARO_LINUX_BINARY, ['bank.ini', 'bank'], { cwd: join(at, 'zipped'), encoding: 'latin1' });
  assert.equal(fromZip.status, 0, fromZip.stdout);
  for (const name of Object.keys(bank)) assert.ok(readFileSync(join(at, 'zipped', name)).equals(bank[name]), `${name} from the zip differs`);
  assert.deepEqual(refused, []);
  assert.deepEqual(errors, []);
  await page.close();
});

// A MIDI file of one track: `key` held for one second (960 ticks at the default 120 beats a minute, 480 a beat).
function oneNoteMidi(key) {
  const track = Buffer.from([0x00, 0xc0, 0x00, 0x00, 0x90, key, 100, 0x87, 0x40, 0x80, key, 64, 0x00, 0xff, 0x2f, 0x00]);
  const head = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 0x4d, 0x54, 0x72, 0x6b, 0, 0, 0, track.length]);
  return Buffer.concat([head, track]);
}
// The frequency of a 16-bit stereo WAV file's left channel between two times, from its rising zero crossings.
function measuredHertz(wav, from, to) {
  const dataAt = wav.indexOf('data') + 8;
  const rate = wav.readUInt32LE(24);
  const left = (frame) => wav.readInt16LE(dataAt + 4 * frame);
  const crossings = [];
  for (let i = Math.round(from * rate) + 1; i < Math.round(to * rate); ++i) {
    const [a, b] = [left(i - 1), left(i)];
    if (a < 0 && b >= 0) crossings.push(i - 1 + -a / (b - a));
  }
  return ((crossings.length - 1) * rate) / (crossings.at(-1) - crossings[0]);
}

test('relative note and finetune edited: the pitch shown is the one worked out by hand, the bank\'s pitchRatio follows it, and fenwaro-play sounds it', async (t) => {
  const at = join(dir, 'tuning');
  mkdirSync(at);
  // A sine of 32 frames a period, 64 periods looped whole: it sounds at the sample's rate over 32.
  writeFileSync(join(at, 'sine.xi'), loopedXi(Array.from({ length: 2048 }, (_, i) => Math.round(100 * Math.sin((2 * Math.PI * i) / 32)) & 0xff), 0, 2048, 1));
  const { page, errors } = await openEditor([join(at, 'sine.xi')]);
  const pitch = () => page.$eval('#pitch', (e) => e.textContent);
  // Key 60 with relative note 0 and finetune 0: the tracker's 8,363 Hz at C4 (261.63 Hz).
  assert.match(await pitch(), /^Key 60 \(C4\) plays the sample at 8,363\.00 frames a second: C4 \+0\.0 cents, 261\.63 Hz/);
  await typeInto(page, 'relativeNote', 12);
  // An octave up: twice the rate, C5 at 523.25 Hz (440 x 2^(3/12)).
  assert.match(await pitch(), /^Key 60 \(C4\) plays the sample at 16,726\.00 frames a second: C5 \+0\.0 cents, 523\.25 Hz/);
  await typeInto(page, 'finetune', 32);
  // 32 of 128 steps are a quarter semitone. The bank's pitchRatio is Round(45158400 / (8363 x 2^((12 + 69) / 12 + 32 / 1536))
  // x 880 x 16) = 696234, which key 60 (261.6256 Hz) plays at 44100 x 261.6256 x 1024 / 696234 = 16,969.28 frames a second
  // (8363 x 2^(12.25/12) = 16,969.29 before the rounding); 440 x 2^(3.25/12) = 530.86 Hz.
  assert.match(await pitch(), /^Key 60 \(C4\) plays the sample at 16,969\.28 frames a second: C5 \+25\.0 cents, 530\.86 Hz/);
  const xi = await editedXi(page);
  assert.deepEqual([xi.readInt8(314), xi.readInt8(311)], [12, 32]);

  const bank = await convertedBank(page);
  for (const [name, bytes] of Object.entries(bank)) writeFileSync(join(at, name), bytes);
  const dump = spawnSync(linuxProgram('fenwaro-dump'), ['bank.fff'], { cwd: at, encoding: 'utf8' });
  assert.equal(dump.status, 0, dump.stderr);
  assert.deepEqual([...new Set(Array.from(dump.stdout.matchAll(/pitchRatio (\d+)/g), (m) => Number(m[1])))], [696234]);
  // The Linux player's render of key 60 sounds at the rate shown over the sine's 32 frames.
  writeFileSync(join(at, 'note.mid'), oneNoteMidi(60));
  const render = spawnSync(linuxProgram('fenwaro-play'), ['bank.fff', 'note.wav', '--midi', 'note.mid'], { cwd: at, encoding: 'utf8' });
  assert.equal(render.status, 0, render.stderr);
  const shown = Number((await pitch()).match(/at ([\d,.]+) frames/)[1].replaceAll(',', ''));
  const heard = measuredHertz(readFileSync(join(at, 'note.wav')), 0.2, 0.8);
  t.diagnostic(`fenwaro-play sounds ${heard.toFixed(3)} Hz, the page's rate over 32 is ${(shown / 32).toFixed(3)} Hz`);
  assert.ok(Math.abs(heard - shown / 32) < 0.05, `fenwaro-play sounds ${heard} Hz, the page says ${shown / 32} Hz`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('an envelope point dragged, sustain and fadeout set, the note map swept and keyed: each lands in the XI file, and undo and redo give back each file byte for byte', async () => {
  const original = readFileSync(join(exampleXi, 'kit.xi'));
  const { page, errors } = await openEditor([join(exampleXi, 'kit.xi')]);
  const states = [await editedXi(page)];
  assert.ok(states[0].equals(original));
  const step = async () => { states.push(await editedXi(page)); return states.at(-1); };

  // The kit's envelope is (0, 64), (30, 0): its second point dragged up and right.
  const canvas = await page.$('#envelope');
  await canvas.scrollIntoView();
  const box = await canvas.boundingBox();
  const ticks = await canvas.evaluate((c) => Number(c.dataset.ticks));
  assert.equal(ticks, 64);
  // A point lies at tick / ticks of the width and volume / 64 of the height from the bottom.
  const to = { x: box.x + (50.3 / ticks) * box.width, y: box.y + (1 - 40.2 / 64) * box.height };
  await drag(page, { x: box.x + (30 / ticks) * box.width, y: box.y + box.height - 2 }, to);
  let xi = await step();
  const tick = Math.round(((to.x - box.x) / box.width) * ticks);
  const value = Math.round((1 - (to.y - box.y) / box.height) * 64);
  assert.ok(Math.abs(tick - 50) <= 1 && Math.abs(value - 40) <= 1, `${tick} ${value}`);
  assert.deepEqual([xi.readUInt16LE(162), xi.readUInt16LE(164), xi.readUInt16LE(166), xi.readUInt16LE(168)], [0, 64, tick, value]);

  await page.click('#sustainOn');
  xi = await step();
  assert.equal(xi[266], 0x03);  // on, with sustain
  await typeInto(page, 'fadeout', 300);
  xi = await step();
  assert.equal(xi.readUInt16LE(272), 300);

  // Sample 3 swept over C4 to D#4 (notes 49 to 52 of the map, bytes 114 to 117).
  await page.select('#mapSample', '2');
  const key = async (note) => { const b = await (await page.$(`#noteMap button[data-note="${note}"]`)).boundingBox(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }; };
  await (await page.$('#noteMap')).scrollIntoView();
  await drag(page, await key(49), await key(52));
  xi = await step();
  assert.deepEqual(Array.from(xi.subarray(66, 162)), Array.from(original.subarray(66, 162), (s, i) => (i >= 48 && i <= 51 ? 2 : s)));
  // By keyboard: five keys to the right of C4 is F4 (note 54), given another sample with Enter.
  const other = (original[66 + 53] + 1) % 3;
  await page.select('#mapSample', String(other));
  await page.focus('#noteMap button[data-note="49"]');
  for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.note), '54');
  await page.keyboard.press('Enter');
  xi = await step();
  assert.equal(xi[66 + 53], other);
  assert.ok(xi.subarray(298).equals(original.subarray(298)), 'the samples changed');

  // Undone one by one with Ctrl+Z back to the file as it came, then redone with Ctrl+Shift+Z and the button.
  for (let i = states.length - 2; i >= 0; --i) {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyZ');
    await page.keyboard.up('Control');
    assert.ok((await editedXi(page)).equals(states[i]), `undone to state ${i}`);
  }
  assert.equal(await page.$eval('#undo', (b) => b.disabled), true);
  for (let i = 1; i < states.length - 1; ++i) {
    await page.keyboard.down('Control');
    await page.keyboard.down('Shift');
    await page.keyboard.press('KeyZ');
    await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    assert.ok((await editedXi(page)).equals(states[i]), `redone to state ${i}`);
  }
  await page.click('#redo');
  assert.ok((await editedXi(page)).equals(states.at(-1)));
  assert.equal(await page.$eval('#redo', (b) => b.disabled), true);
  // The bank is made from the file as edited: its size in the table is the edited file's.
  assert.equal(await page.$eval('#instruments tbody tr td:nth-child(6)', (c) => c.textContent), states.at(-1).length.toLocaleString('en'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('the editor on a phone, dark: no sideways scroll, each of its controls reached by Tab with a name and a visible focus, the note map one stop', async () => {
  const { page, errors } = await openPage({ width: 390, height: 844, isMobile: true, hasTouch: true });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await (await page.$('input[type=file][multiple]')).uploadFile(join(exampleXi, 'kit.xi'));
  await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 1);
  await (await page.$('#instruments button.edit')).tap();
  await page.waitForFunction(() => !document.getElementById('editor').hidden && document.getElementById('pitch').textContent);
  const widths = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, inner: innerWidth }));
  assert.ok(widths.scroll <= widths.inner && widths.inner <= 390, `the page is ${widths.scroll} px wide in a layout of ${widths.inner} px`);
  const reached = await tabThrough(page);
  const expected = await page.$$eval('#editor :is(a[href], button, input, select)', (all) => all.filter((e) => !e.disabled && e.checkVisibility())
    .map((e) => e.outerHTML.slice(0, 80)));
  // The download, Close, 17 fields and buttons, and the 96 keys (Undo and Redo wait, disabled, for an edit).
  assert.equal(expected.length, 19 + 96);
  const inEditor = reached.filter((r) => expected.includes(r.text));
  // Every control but the note map's keys, and of those the one that holds the stop.
  assert.deepEqual(inEditor.map((r) => r.text), expected.filter((e) => !e.includes('data-note') || e.includes('tabindex="0"')));
  for (const r of inEditor) {
    assert.ok(r.name.length > 0, `no accessible name: ${r.text}`);
    assert.ok(r.outline >= 2, `no visible focus: ${r.text}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('an edit heard while its key is held: the looped note sounds on; once the loop is turned off, the held key sounds again in the new bank and ends with its sample', async () => {
  const at = join(dir, 'held-edit');
  mkdirSync(at);
  // 16,000 frames of a square wave, looped whole: 1.91 s at 8,363 frames a second without its loop,
  // long enough that the page's reply on the new bank comes well within it.
  writeFileSync(join(at, 'square.xi'), loopedXi(Array.from({ length: 16000 }, (_, i) => (i % 32 < 16 ? 100 : -100) & 0xff), 0, 16000, 1));
  const { page, errors } = await openEditor([join(at, 'square.xi')]);
  await page.waitForFunction(() => document.body.dataset.previewRun !== undefined, { timeout: 30000 });
  const button = await page.$('#editPlay');
  await button.scrollIntoView();
  const box = await button.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForFunction(() => document.body.dataset.previewReady === 'true', { timeout: 30000 });
  // Well past the sample's 1.91 s, the loop holds the note.
  await measure(page, 2.2);
  const looped = await measure(page, 0.3);
  assert.ok(looped.peak > 0.01 && looped.voices === 1, JSON.stringify(looped));
  const loads = await page.evaluate(() => Number(document.body.dataset.previewLoads));
  await page.select('#loopKind', '0');
  await page.waitForFunction((before) => Number(document.body.dataset.previewLoads) > before, { timeout: 30000 }, loads);
  // The key, still held, sounds in the new bank at once, and falls silent with the sample's end.
  const again = await measure(page, 0.15);
  assert.ok(again.peak > 0.01 && again.voices === 1, JSON.stringify(again));
  await measure(page, 2.0);
  const ended = await measure(page, 0.2);
  assert.deepEqual([ended.peak, ended.voices], [0, 0]);
  await page.mouse.up();
  assert.equal((await editedXi(page))[312], 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('programs and drum keys show their General MIDI names as they are typed, from the inspector\'s table, not a copy in the page; the editor names its row\'s', async () => {
  const xi = readdirSync(exampleXi).map((f) => join(exampleXi, f));
  const { page, errors } = await openPage();
  await (await page.$('input[type=file][multiple]')).uploadFile(join(process.env.FENWARO_SOURCE_DIR, 'example', 'demo.ini'), ...xi);
  await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 3);
  const names = () => page.$$eval('#instruments tbody tr', (rows) => rows.map((row) => row.querySelector('.gm').textContent));
  // Programs 1, 89 and 117 of the General MIDI Level 1 sound set.
  await page.waitForFunction(() => document.querySelector('#instruments .gm').textContent);
  assert.deepEqual(await names(), ['General MIDI: Acoustic Grand Piano', 'General MIDI: Pad 1 (new age)', 'General MIDI: Taiko Drum']);
  // Typed: drum key 38 of the percussion key map, a drum key it does not name, and no program at all.
  const program = async (row, text) => {
    await page.click(`#instruments tbody tr:nth-child(${row}) input.program`, { clickCount: 3 });
    await page.keyboard.type(text);
  };
  await program(1, 'K38');
  await program(2, 'K20');
  await program(3, '129');
  assert.deepEqual(await names(), ['General MIDI drum: Acoustic Snare', '', '']);
  await program(3, '25');
  await page.click('#instruments tbody tr:nth-child(3) button.edit');
  await page.waitForFunction(() => !document.getElementById('editor').hidden);
  assert.equal(await page.$eval('#editName', (e) => e.textContent), 'kit.xi (kit), program 25, Acoustic Guitar (nylon)');
  // One table: the page's own code holds none of its names.
  assert.ok(!readFileSync(join(process.env.FENWARO_SOURCE_DIR, 'tools', 'studio', 'fenwaro-studio.html'), 'utf8').includes('Acoustic Snare'));
  assert.deepEqual(errors, []);
  await page.close();
});

// The programs' WebAssembly is compiled once a page and their workers are kept: a second Convert
// compiles nothing and starts no program, and makes the same bank and report as the first, the
// Linux converter's. Seen from the page: its WebAssembly.compile calls and the workers it starts
// from a program's code (a script that calls a main).
test('a second Convert compiles nothing and starts no program again, and makes the bank the first made', async () => {
  const { page, refused, errors } = await openPage(undefined, () => {
    window.programStarts = { workers: 0, compiles: 0 };
    const programBlobs = new WeakSet();
    const programUrls = new Set();
    const PageBlob = window.Blob;
    window.Blob = class extends PageBlob {
      constructor(parts, options) {
        super(parts, options);
        if (parts?.some((part) => typeof part === 'string' && part.includes('callMain('))) programBlobs.add(this);
      }
    };
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = (object) => {
      const url = createObjectURL(object);
      if (programBlobs.has(object)) programUrls.add(url);
      return url;
    };
    const PageWorker = window.Worker;
    window.Worker = class extends PageWorker {
      constructor(url, options) {
        super(url, options);
        if (programUrls.has(String(url))) window.programStarts.workers += 1;
      }
    };
    const compile = WebAssembly.compile;
    WebAssembly.compile = (bytes) => {
      window.programStarts.compiles += 1;
      return compile.call(WebAssembly, bytes);
    };
  });
  const xi = readdirSync(exampleXi).map((f) => join(exampleXi, f));
  await (await page.$('input[type=file][multiple]')).uploadFile(join(process.env.FENWARO_SOURCE_DIR, 'example', 'demo.ini'), ...xi);
  await page.waitForFunction(() => document.querySelectorAll('#instruments tbody tr').length === 3, { timeout: 10000 });
  const config = await configFile(page);
  const runs = [];
  for (let i = 0; i < 2; ++i) {
    const before = await page.evaluate(() => ({ ...window.programStarts }));
    await page.click('button#convert');
    await page.waitForFunction(() => document.body.dataset.exitCode !== undefined && document.body.dataset.reportExitCode !== undefined &&
      !document.getElementById('convert').disabled, { timeout: 60000 });
    const after = await page.evaluate(() => ({ ...window.programStarts }));
    runs.push({ ...(await shownResult(page)), programs: await reportPrograms(page), workers: after.workers - before.workers,
      compiles: after.compiles - before.compiles });
  }
  const linux = linuxConversion('second-convert', config, xi, 'demo');
  assert.equal(linux.status, 0, linux.output);
  for (const run of runs) expectSameAsLinux({ ...run, refused, errors }, linux);
  assert.deepEqual(runs.map((run) => run.programs), [[1, 89, 117], [1, 89, 117]]);
  assert.deepEqual(runs.map(({ workers, compiles }) => ({ workers, compiles })).slice(1), [{ workers: 0, compiles: 0 }],
    'the second Convert compiled or started a program again');
  await page.close();
});
