// A desktop that a screen reader can read, with no screen and no sound: Xvfb,
// a private D-Bus session (which starts the AT-SPI bus when asked),
// speech-dispatcher speaking through libao's null driver, and Orca 43 with
// its debug log, all under a HOME of their own. Browsers open the page
// there, and xdotool types as a user would. Every process started here is
// stopped by its process id, at close or when the tests' process exits;
// every wait has a bound.
import { spawn, execFile } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, rmSync,
         statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import process from 'node:process';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { synthesized, utterances } from './orca_log.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const run_file = promisify(execFile);

const started = new Set(); // child processes, stopped at exit whatever happens
process.on('exit', () => {
  for (const child of started)
    kill(child, 'SIGKILL');
});

// Each child leads a process group of its own (a browser's, Orca's and
// speech-dispatcher's helpers are in it): the group is ended with it.
function kill(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

// Stops `child`: SIGTERM, then SIGKILL if it has not ended within 5 s.
async function stop(child) {
  if (!started.delete(child))
    return;
  if (child.exitCode !== null || child.signalCode !== null)
    return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  kill(child, 'SIGTERM');
  if (await Promise.race([ended.then(() => true), sleep(5000).then(() => false)]))
    return;
  kill(child, 'SIGKILL');
  await Promise.race([ended, sleep(5000)]);
}

// Starts `command`; what it writes on its standard output and error goes
// to the file `log`, if given.
function start(command, args, { log = null, ...options } = {}) {
  const out = log === null ? 'ignore' : openSync(log, 'a');
  const child = spawn(command, args, { stdio: ['ignore', out, out], detached: true, ...options });
  if (log !== null)
    closeSync(out);
  started.add(child);
  child.on('error', () => {}); // a command that cannot start is told by the wait on it
  return child;
}

// Waits until `ready()` is true, every 200 ms, for `seconds` at most.
async function until(ready, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    if (await ready())
      return;
    if (Date.now() > deadline)
      throw new Error(`waited ${seconds} s for ${what}`);
    await sleep(200);
  }
}

// Reads the first line a child writes on the descriptor `fd` (3 for
// Xvfb's -displayfd, 1 for dbus-daemon's address), within `seconds`.
function first_line(child, fd, seconds, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`waited ${seconds} s for ${what}`)),
                             seconds * 1000);
    child.stdio[fd].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.split('\n')[0].trim());
      }
    });
    child.once('exit', () => reject(new Error(`${what}: the process ended`)));
  });
}

// Orca's preferences: its defaults, with the voice's language, and without
// the echo of each key typed, which would fill what is kept with "1",
// "invio" and "spazio".
function orca_settings(language) {
  const profile = { profile: ['Default', 'default'], pronunciations: {}, keybindings: {} };
  return {
    general: {
      voices: {
        default: { established: true, family: { name: null, lang: language, dialect: '',
                                                variant: null } },
        uppercase: { 'average-pitch': 7.0 },
        hyperlink: { established: false },
        system: { established: false },
      },
      enableKeyEcho: false,
      // Reading the whole page as it loads races with the page, which moves
      // the focus to the reply field as the first question shows: on a
      // loaded machine Orca began reading before the focus moved, and ended
      // in browse mode, where a 1 typed is "next heading".
      sayAllOnLoad: false,
      firstStart: false,
    },
    profiles: { default: profile },
    pronunciations: {},
    keybindings: {},
  };
}

// speech-dispatcher's configuration: no sound card here, so libao, whose
// null driver plays nothing (Pulse fails, and speech-dispatcher then stops
// answering Orca); LogLevel 5 logs the text that reaches the synthesizer,
// after its own rules for symbols, which are Debian's.
function speechd_conf(log_dir, language) {
  return [
    'AudioOutputMethod "libao"',
    'LogLevel 5',
    `LogDir "${log_dir}"`,
    `DefaultLanguage "${language}"`,
    'SymbolsPreproc "char"',
    ...['gender-neutral', 'font-variants', 'symbols', 'emojis', 'orca', 'orca-chars'].map(
      (name) => `SymbolsPreprocFile "${name}.dic"`),
    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"',
    'DefaultModule espeak-ng',
    '',
  ].join('\n');
}

// A log file that grows: its text from a byte offset on.
class growing_file {
  constructor(path) {
    this.path = path;
  }

  get size() {
    return existsSync(this.path) ? statSync(this.path).size : 0;
  }

  // The text from byte `offset` to the end, at a line end.
  since(offset) {
    if (!existsSync(this.path))
      return '';
    const fd = openSync(this.path, 'r');
    try {
      const size = statSync(this.path).size;
      const buffer = Buffer.alloc(Math.max(0, size - offset));
      const length = readSync(fd, buffer, 0, buffer.length, offset);
      const text = buffer.subarray(0, length).toString('utf8');
      return text.slice(0, text.lastIndexOf('\n') + 1);
    } finally {
      closeSync(fd);
    }
  }
}

// Starts the desktop, with Orca's voice and messages in `language` ('it' or
// 'en').
export async function start_desktop({ language = 'it' } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'raddoppio-speech-'));
  const home = join(root, 'home');
  const runtime = join(root, 'run');
  const speechd_logs = join(root, 'speechd-log');
  const orca_prefs = join(root, 'orca');
  for (const dir of [home, runtime, speechd_logs, orca_prefs, join(home, '.config',
                                                                   'speech-dispatcher')])
    mkdirSync(dir, { recursive: true, mode: 0o700 });
  writeFileSync(join(home, '.config', 'speech-dispatcher', 'speechd.conf'),
                speechd_conf(speechd_logs, language));
  writeFileSync(join(home, '.libao'), 'default_driver=null\n');
  writeFileSync(join(orca_prefs, 'user-settings.conf'),
                JSON.stringify(orca_settings(language), null, 2));
  const env = {
    PATH: process.env.PATH, HOME: home, XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: join(home, '.config'), XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'), LANG: 'C.UTF-8', LANGUAGE: language,
    GNOME_ACCESSIBILITY: '1', NO_AT_BRIDGE: '0',
  };
  const desktop = new speaking_desktop(root, env);
  try {
    const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten',
                                'tcp'], { env, stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    desktop.children.push(xvfb);
    env.DISPLAY = `:${await first_line(xvfb, 3, 30, 'Xvfb')}`;

    const bus = start('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
                      { env, stdio: ['ignore', 'pipe', 'ignore'] });
    desktop.children.push(bus);
    env.DBUS_SESSION_BUS_ADDRESS = await first_line(bus, 1, 30, 'the D-Bus session');

    // Started before Orca: spawned by Orca on a busy machine, it took over
    // 10 s, and Orca's own watchdog ended Orca.
    desktop.children.push(start('speech-dispatcher', ['-s', '-t', '0'],
                                { env, log: join(root, 'speech-dispatcher.out') }));
    await until(() => existsSync(join(runtime, 'speech-dispatcher', 'speechd.sock')), 60,
                'speech-dispatcher');

    desktop.orca_log = new growing_file(join(root, 'orca.log'));
    desktop.speechd_log = new growing_file(join(speechd_logs, 'speech-dispatcher.log'));
    desktop.children.push(start(join(here, 'orca_line_buffered.py'),
                                ['--debug', '--debug-file', desktop.orca_log.path, '-u',
                                 orca_prefs],
                                { env, log: join(root, 'orca.out') }));
    // Orca's first words: that the screen reader is on.
    await until(() => utterances(desktop.orca_log.since(0)).length > 0, 90, 'Orca to speak');
  } catch (error) {
    await desktop.close(error);
    throw error;
  }
  return desktop;
}

class speaking_desktop {
  constructor(root, env) {
    this.root = root;
    this.env = env;
    this.children = [];
    this.browser = null;
  }

  // Where the logs are now: what is said from here on is heard from a mark.
  mark() {
    return { orca: this.orca_log.size, speechd: this.speechd_log.size };
  }

  // What Orca said since `mark`.
  said_since(mark) {
    return utterances(this.orca_log.since(mark.orca));
  }

  // Whether Orca is in focus mode, where keys go to the page: as its log
  // last said.
  in_focus_mode() {
    const log = this.orca_log.since(Math.max(0, this.orca_log.size - 4 * 1024 * 1024));
    return log.lastIndexOf('_inFocusMode: True') > log.lastIndexOf('_inFocusMode: False');
  }

  // What reached the synthesizer since `mark`.
  synthesized_since(mark) {
    return synthesized(this.speechd_log.since(mark.speechd));
  }

  // Waits until what Orca said since `mark` satisfies `heard` (a function of
  // the utterances), for `seconds` at most, then `settle` seconds more, to
  // catch what comes after it (a repeat); resolves with the utterances.
  // Throws, with what was said, if it never does.
  async hear(mark, heard, { seconds = 90, settle = 3, what = 'Orca' } = {}) {
    try {
      await until(() => heard(this.said_since(mark)), seconds, what);
    } catch (error) {
      error.message += `; Orca said: ${JSON.stringify(this.said_since(mark))}`;
      throw error;
    }
    await sleep(settle * 1000);
    return this.said_since(mark);
  }

  // Types `text` with xdotool, in the window that has the focus.
  async type(text) {
    await run_file('xdotool', ['type', '--delay', '60', text], { env: this.env, timeout: 60_000 });
  }

  // Presses keys (xdotool's names: Return, Tab, shift+Tab, space, Right).
  async key(...keys) {
    await run_file('xdotool', ['key', '--delay', '60', ...keys],
                   { env: this.env, timeout: 60_000 });
  }

  // Opens `url` in `engine` ('chromium' or 'firefox'), a new profile each
  // time, with no window manager: the browser's window has the focus.
  open(engine, url) {
    const profile = join(this.root, `${engine}-profile-${this.children.length}`);
    mkdirSync(profile, { recursive: true });
    let browser;
    if (engine === 'chromium') {
      // No offer to translate the page: its dialog would be read first.
      mkdirSync(join(profile, 'Default'));
      writeFileSync(join(profile, 'Default', 'Preferences'),
                    JSON.stringify({ translate: { enabled: false } }));
      browser = start('chromium', [
        '--force-renderer-accessibility', '--no-sandbox', '--disable-gpu', '--no-first-run',
        '--no-default-browser-check', `--user-data-dir=${profile}`, '--disable-features=Translate',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--password-store=basic', '--window-size=1280,1000', '--window-position=0,0', url,
      ], { env: this.env });
    } else if (engine === 'firefox') {
      writeFileSync(join(profile, 'user.js'), [
        'browser.shell.checkDefaultBrowser', 'false',
        'browser.startup.homepage_override.mstone', '"ignore"',
        'datareporting.policy.dataSubmissionEnabled', 'false',
        'toolkit.telemetry.reportingpolicy.firstRun', 'false',
        'browser.aboutwelcome.enabled', 'false',
        'browser.sessionstore.resume_from_crash', 'false',
        'app.update.enabled', 'false',
        'browser.translations.automaticallyPopup', 'false',
        // No tab of its own opened over the page at the first start.
        'datareporting.policy.firstRunURL', '""',
        'startup.homepage_welcome_url', '""',
        'startup.homepage_welcome_url.additional', '""',
        'browser.startup.page', '0',
      ].reduce((lines, item, i, all) => i % 2 === 0
        ? [...lines, `user_pref("${item}", ${all[i + 1]});`] : lines, []).join('\n') + '\n');
      browser = start('firefox-esr', ['--no-remote', '--profile', profile, '--width', '1280',
                                      '--height', '1000', url], { env: this.env });
    } else {
      throw new Error(`no engine ${engine}`);
    }
    this.children.push(browser);
    this.browser = browser;
  }

  // Closes the browser opened last.
  async close_browser() {
    if (this.browser !== null)
      await stop(this.browser);
    this.browser = null;
  }

  // Stops everything, the last started first, and removes the files; after
  // `error`, adds to it what Orca and speech-dispatcher wrote on their
  // standard error, if anything.
  async close(error = null) {
    for (const child of [...this.children].reverse())
      await stop(child);
    for (const name of ['orca.out', 'speech-dispatcher.out']) {
      const path = join(this.root, name);
      if (error !== null && existsSync(path))
        error.message += `\n${name}:\n${readFileSync(path, 'utf8').slice(-2000)}`;
    }
    if (process.env.RADDOPPIO_SPEECH_KEEP === undefined)
      rmSync(this.root, { recursive: true, force: true });
    else
      console.log(`the desktop's files, its logs whole: ${this.root}`);
  }
}

