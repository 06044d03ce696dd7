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

// The page opened from disk, every request beyond it refused and noted.
async function openPage(viewport) {
  const page = await browser.newPage();
  // Before the page loads: a change to a phone's viewport later loads it anew.
  if (viewport) await page.setViewport(viewport);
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
  const result = await page.evaluate(async () => {
    const downloads = {};
    for (const link of document.querySelectorAll('#downloads a[download]')) {
      downloads[link.download] = Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
    }
    return { exitCode: Number(document.body.dataset.exitCode), console: document.getElementById('console').textContent,
      downloads, zip: document.querySelector('#zipDownload a')?.download };
  });
  const table = await tableRows(page);
  const rows = table.map(({ file, messages }) => ({ file, messages }));
  const configAfter = await configFile(page);
  if (!keep) await page.close();
  return { ...result, rows, table, config, configAfter, refused, errors, page: keep ? page : undefined };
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

// Holds an on-screen key down with the mouse; the worklet's peak level over the next half second.
async function levelWhileHeld(page, key) {
  const button = await page.$(`#keyboard button[data-key="${key}"]`);
  await button.scrollIntoView();
  const box = await button.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 4);
  await page.mouse.down();
  await page.waitForFunction(() => document.body.dataset.playerReady === 'true', { timeout: 30000 });
  await page.evaluate(() => window.fenwaroStudio.level());  // from here on
  await new Promise((resolve) => setTimeout(resolve, 500));
  const level = await page.evaluate(() => window.fenwaroStudio.level());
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

// Each set of inputs into its own directory: an XM module with recordings (WAV, AIFF), then one module in each
// of the other three formats together.
const importCases = [
  { inputs: ['song.xm', 'sine.wav', 'wide.aiff'], bank: 'song', xi: ['01piano.xi', '01sine.xi', '01wide.xi', '02string.xi'] },
  { inputs: ['tune.s3m', 'lead.it', 'bass.mod'], bank: 'tune', xi: ['01bass.xi', '01lead.xi', '01organ.xi'] },
];

test('modules and recordings through the importer on the page make the bank that fenwaro-import and fenwaro make', async () => {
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

test('a program typed out of range: the converter\'s stop stands beside that file', async () => {
  const files = [join(exampleXi, 'pad.xi'), join(exampleXi, 'kit.xi')];
  const page = await convertOnPage(files, async (p) => {
    await p.evaluate(() => {
      const input = document.querySelectorAll('#instruments tbody input[type=number]')[1];
      input.value = '129';
      input.dispatchEvent(new Event('input'));
    });
  });
  assert.match(page.config.toString('latin1'), /\r\n129 kit\.xi\r\n$/);
  const linux = linuxConversion('range', page.config, files, 'bank');
  const stop = linux.output.split('\n').find((line) => line.startsWith('ERROR:'));
  assert.equal(stop, 'ERROR: progchange number out of range, check ini file!');
  expectSameAsLinux(page, linux);
  assert.deepEqual(withMessages(page.rows), [['kit.xi', stop]]);
});

test('a bank too large for nine .dat files: the converter\'s stop stands beside the instrument that needs a tenth', async () => {
  // The cheapest input that needs a tenth .dat file: one XI file just over half a .dat file's
  // limit (19,827,944 bytes), so that no two fit in one, named by ten lines of the configuration.
  const at = join(dir, 'large');
  mkdirSync(at);
  const organ = readFileSync(join(exampleXi, 'organ.xi'));
  const headers = Buffer.from(organ.subarray(0, 338));
  const length = 10000000;
  headers.writeUInt32LE(length, 298);
  headers.writeUInt32LE(0, 302);
  headers.writeUInt32LE(0, 306);
  headers[312] = 0;  // no loop
  writeFileSync(join(at, 'big.xi'), Buffer.concat([headers, Buffer.alloc(length)]));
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
    await page.evaluate(() => window.fenwaroStudio.level());  // from here on
    await new Promise((resolve) => setTimeout(resolve, 500));
    const level = await page.evaluate(() => window.fenwaroStudio.level());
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
