// Starting the installed Chromium for the project's browser tests and tools.
// Chromium is found on PATH or in FENWARO_CHROMIUM; puppeteer-core never
// downloads a browser of its own.

import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';

export function findChromium() {
  if (process.env.FENWARO_CHROMIUM) return existsSync(process.env.FENWARO_CHROMIUM) ? process.env.FENWARO_CHROMIUM : null;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim() || null;
    } catch {
      // not this one
    }
  }
  return null;
}

// The installed Chromium and puppeteer-core for a test file; without them the
// file skips (exit 77), except under CI, where a browser test that cannot run fails.
export async function browserOrSkip() {
  const skipOrFail = (reason) => {
    if (process.env.CI === 'true') {
      console.error(`browser tests cannot run under CI: ${reason}`);
      process.exit(1);
    }
    console.log(`skipped: ${reason}`);
    process.exit(77);
  };
  const chromium = findChromium();
  if (!chromium) skipOrFail('no Chromium found (Debian: apt-get install chromium)');
  try {
    return { chromium, puppeteer: (await import('puppeteer-core')).default };
  } catch {
    return skipOrFail('puppeteer-core is not installed (npm ci in tests/browser)');
  }
}

// With audioNeedsGesture, sound starts only from a person's touch or click, as in a browser as installed.
export async function launch(puppeteer, executablePath, { audioNeedsGesture = false } = {}) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (!audioNeedsGesture) args.push('--autoplay-policy=no-user-gesture-required');
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, args });
}
