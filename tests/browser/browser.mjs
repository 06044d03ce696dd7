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

// With audioNeedsGesture, sound starts only from a person's touch or click, as in a browser as installed.
export async function launch(puppeteer, executablePath, { audioNeedsGesture = false } = {}) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (!audioNeedsGesture) args.push('--autoplay-policy=no-user-gesture-required');
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, args });
}
