// The Node.js programs' syncs reach the disk: under NODERAWFS the C
// library's fsync does nothing, so a sync must be Node's fs.fsyncSync on
// the file's Node descriptor. A hook loaded before the program
// (node -r) counts those calls, or fails them as a disk would; the files and
// the results are held against the Linux fenwaro-dump's. Run by CTest with
// FENWARO_WASM_BINARY (fenwaro.js, beside fenwaro-dump.js), FENWARO_LINUX_BINARY
// (beside fenwaro-dump) and FENWARO_SOURCE_DIR.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'fenwaro-sync-'));
  // Each fsyncSync noted with the size of the file it flushes; with FAIL set, refused as EIO.
  writeFileSync(join(dir, 'hook.cjs'), `
const fs = require('fs');
const real = fs.fsyncSync;
const calls = [];
fs.fsyncSync = (fd) => {
  calls.push(fs.fstatSync(fd).size);
  if (process.env.FAIL) {
    const error = new Error('EIO: i/o error, fsync');
    error.code = 'EIO';
    error.errno = -5;
    error.syscall = 'fsync';
    throw error;
  }
  return real(fd);
};
process.on('exit', () => fs.writeFileSync(process.env.CALLS, JSON.stringify(calls)));
`);
});
after(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// The example bank as the Linux converter makes it, with the count of its first ENVP chunk as older
// banks wrote it (2 for its one record): fenwaro-dump --fix-envelope-count mends it through a
// temporary file that it syncs before renaming it over the bank.
function olderBank(name) {
  const at = join(dir, name);
  mkdirSync(at);
  const made = spawnSync(process.env.FENWARO_LINUX_BINARY, ['example/demo.ini', join(at, 'demo')],
    { cwd: process.env.FENWARO_SOURCE_DIR, encoding: 'latin1' });
  assert.equal(made.status, 0, made.stdout);
  const bank = readFileSync(join(at, 'demo.fff'));
  const envp = bank.indexOf('ENVP', 0, 'latin1');
  assert.ok(envp > 0);
  bank[envp + 8 + 4] = 2;
  writeFileSync(join(at, 'demo.fff'), bank);
  return at;
}

function fix(name, command, env) {
  const at = olderBank(name);
  const before = readFileSync(join(at, 'demo.fff'));
  const result = spawnSync(command[0], [...command.slice(1), '--fix-envelope-count', 'demo.fff'],
    { cwd: at, encoding: 'latin1', env: { ...process.env, CALLS: join(dir, `${name}.json`), ...env } });
  return { ...result, before, after: readFileSync(join(at, 'demo.fff')), entries: readdirSync(at).sort() };
}
const linuxDump = () => [join(dirname(process.env.FENWARO_LINUX_BINARY), 'fenwaro-dump')];
const nodeDump = () => [process.execPath, '-r', join(dir, 'hook.cjs'), join(dirname(process.env.FENWARO_WASM_BINARY), 'fenwaro-dump.js')];

test('the mended bank is flushed by Node\'s fsync before it replaces the old one', () => {
  const linux = fix('linux', linuxDump());
  assert.equal(linux.status, 0, linux.stdout + linux.stderr);
  assert.match(linux.stdout, /envelopeCount 2 set to 1/);
  const node = fix('node', nodeDump());
  assert.equal(node.status, 0, node.stdout + node.stderr);
  assert.equal(node.stdout, linux.stdout);
  assert.ok(node.after.equals(linux.after));
  assert.deepEqual(node.entries, linux.entries);
  // One flush, of the temporary file with the mended bank in it (and the room reserved past it, cut off at its close).
  const calls = JSON.parse(readFileSync(join(dir, 'node.json'), 'utf8'));
  assert.equal(calls.length, 1);
  assert.ok(calls[0] >= linux.after.length, `${calls[0]} bytes flushed`);
});

test('a flush the disk refuses is a failed file operation with the reason, the bank left as it was', () => {
  const node = fix('refused', nodeDump(), { FAIL: '1' });
  assert.deepEqual(JSON.parse(readFileSync(join(dir, 'refused.json'), 'utf8')).length, 1);
  // Exit code 1: "a file operation failed", as fenwaro-dump --help tells.
  const help = spawnSync(linuxDump()[0], ['--help'], { encoding: 'utf8' }).stdout;
  assert.match(help, /^ {2}1 {2}a file operation failed/m);
  assert.equal(node.status, 1, node.stdout + node.stderr);
  assert.match(node.stdout + node.stderr, /demo\.fff\.fix-tmp.*I\/O error/);
  assert.ok(node.after.equals(node.before), 'the bank changed');
  assert.deepEqual(node.entries, ['demo.dat', 'demo.fff']);
});
