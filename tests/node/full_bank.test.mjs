// The WebAssembly converter under Node.js on a bank of all 128 programs whose
// samples fill more than one .dat file: its files and console text against
// the Linux converter's, byte for byte. Run by CTest with FENWARO_WASM_BINARY
// (fenwaro.js), FENWARO_LINUX_BINARY and FENWARO_MAKE_LIBRARY (the Linux
// side's programs).

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let dir;

before(() => {
  dir = mkdtempSync(join(tmpdir(), 'fenwaro-full-bank-'));
  // 24 MB: past the first .dat file's limit of 19,827,944 bytes.
  const made = spawnSync(process.env.FENWARO_MAKE_LIBRARY, [join(dir, 'library'), '24', 'programs'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
});

after(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

function convert(name, command, args) {
  const at = join(dir, name);
  mkdirSync(at);
  const run = spawnSync(command, [...args, join(dir, 'library', 'library.ini'), 'full'],
    { cwd: at, encoding: 'latin1', maxBuffer: 1 << 26 });
  const files = {};
  for (const f of readdirSync(at).sort()) files[f] = readFileSync(join(at, f));
  return { status: run.status, output: run.stdout, errors: run.stderr, files };
}

test('128 programs across two .dat files come out as the Linux converter makes them', () => {
  const config = readFileSync(join(dir, 'library', 'library.ini'), 'latin1');
  assert.equal(config.split('\r\n').filter((line) => /^\d+ i\d+\.xi$/.test(line)).length, 128);
  const linux = convert('linux', process.env.FENWARO_LINUX_BINARY, []);
  const wasm = convert('wasm', process.execPath, [process.env.FENWARO_WASM_BINARY]);
  assert.equal(linux.status, 0, linux.errors);
  assert.deepEqual(Object.keys(linux.files), ['ful2.dat', 'full.dat', 'full.fff']);
  assert.equal(wasm.status, linux.status, wasm.errors);
  assert.equal(wasm.errors, linux.errors);
  assert.equal(wasm.output, linux.output);
  assert.deepEqual(Object.keys(wasm.files), Object.keys(linux.files));
  for (const [name, bytes] of Object.entries(linux.files)) {
    assert.ok(wasm.files[name].equals(bytes), `${name} differs from the Linux converter's`);
  }
});
