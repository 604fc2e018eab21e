// The three browser engines, from Debian's packages, driven the same way:
// Chromium and Firefox ESR by puppeteer-core (Firefox over WebDriver BiDi),
// WebKitGTK's MiniBrowser by WebKitWebDriver through selenium-webdriver, on
// a display of its own (Xvfb). Every process started here is stopped by its
// process id, at close or when the tests' process exits.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createServer } from 'node:net';
import process from 'node:process';
import { setTimeout as sleep } from 'node:timers/promises';

import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';
import { Capabilities } from 'selenium-webdriver/lib/capabilities.js';

// RADDOPPIO_ENGINES, a comma-separated list, names the engines to test; all by default.
export const engine_names =
  process.env.RADDOPPIO_ENGINES?.split(',') ?? ['chromium', 'firefox', 'webkit'];

const minibrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const started = new Set(); // child processes, stopped at exit whatever happens
process.on('exit', () => {
  for (const child of started)
    stop(child);
});

function stop(child) {
  started.delete(child);
  try {
    process.kill(child.pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

// Launches `name`; in dark mode (prefers-color-scheme) if asked; Chromium
// with window.gc() if asked, to measure memory; saving downloads, without
// asking, in the folder `downloads` if given.
export async function launch(name, { dark = false, expose_gc = false, downloads = null } = {}) {
  let browser;
  if (name === 'chromium')
    browser = await puppeteer.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-quic',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             ...(expose_gc ? ['--js-flags=--expose-gc'] : [])],
    });
  else if (name === 'firefox')
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: '/usr/bin/firefox-esr',
      headless: true,
      extraPrefsFirefox: { 'layout.css.prefers-color-scheme.content-override': dark ? 0 : 1 },
    });
  else if (name === 'webkit')
    return webkit_browser.launch(dark, downloads);
  else
    throw new Error(`no engine ${name}`);
  const context = downloads === null ? browser.defaultBrowserContext()
    : await browser.createBrowserContext({ downloadBehavior: { policy: 'allow',
                                                               downloadPath: downloads } });
  return new puppeteer_browser(name, browser, context, dark);
}

// Waits two animation frames, so that a screenshot shows the last one drawn.
const two_frames = () => new Promise((resolve) =>
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));

class puppeteer_browser {
  constructor(name, browser, context, dark) {
    this.name = name;
    this.browser = browser;
    this.context = context;
    this.dark = dark;
  }

  // Opens `url` in a new tab of `width` x `height`, and resolves once it
  // has loaded, or at DOMContentLoaded (`until`). In Chromium, the processor
  // may be made `cpu_slowdown` times slower, as a slow laptop's. With
  // `touch`, the screen takes touches (tap_at()).
  async open(url, { width = 1024, height = 768, until = 'load', cpu_slowdown = 1,
                    touch = false } = {}) {
    const page = await this.context.newPage();
    const handle = new puppeteer_page(this.name, page);
    await page.setViewport({ width, height, hasTouch: touch });
    if (this.name === 'chromium')
      await page.emulateMediaFeatures([
        { name: 'prefers-color-scheme', value: this.dark ? 'dark' : 'light' }]);
    if (cpu_slowdown !== 1)
      await page.emulateCPUThrottling(cpu_slowdown);
    await page.goto(url, { waitUntil: until });
    return handle;
  }

  close() {
    return this.browser.close();
  }
}

class puppeteer_page {
  constructor(engine, page) {
    this.engine = engine;
    this.page = page;
    this.requests = []; // every URL the page asked for, whatever its origin
    this.dialogs = [];
    page.on('request', (request) => this.requests.push(request.url()));
    page.on('dialog', (dialog) => {
      this.dialogs.push(dialog.message());
      dialog.dismiss();
    });
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  // Runs `source`, a script, in the page.
  run_script(source) {
    return this.page.evaluate(source);
  }

  // Types `text` key by key into the focused element; a line end is Enter.
  async type(text) {
    for (const line of text.split(/(\n)/)) {
      if (line === '\n')
        await this.page.keyboard.press('Enter');
      else if (line !== '')
        await this.page.keyboard.type(line);
    }
  }

  key(name) {
    return this.page.keyboard.press(name);
  }

  // Presses `name` and holds it down for `repeats` repeats of the key.
  async hold(name, repeats) {
    for (let i = 0; i <= repeats; ++i)
      await this.page.keyboard.down(name);
    await this.page.keyboard.up(name);
  }

  // Clicks the middle of the element `selector` names, with the mouse.
  click(selector) {
    return this.page.click(selector);
  }

  // Clicks with the mouse, or taps with a finger, the point `x`, `y` of
  // the window, whatever is there.
  click_at(x, y) {
    return this.page.mouse.click(x, y);
  }

  // Chooses the files at `paths` in the file chooser `selector` names, as
  // a user picks them in the browser's dialog.
  async choose_files(selector, paths) {
    const chooser = await this.page.$(selector);
    await chooser.uploadFile(...paths);
  }

  tap_at(x, y) {
    return this.page.touchscreen.tap(x, y);
  }

  async ctrl(key) {
    await this.page.keyboard.down('Control');
    await this.page.keyboard.press(key);
    await this.page.keyboard.up('Control');
  }

  // Pastes `text` into the focused element. Firefox takes a paste event's
  // data only from the clipboard, so there the text goes on the clipboard
  // and Ctrl-V pastes it; elsewhere a paste event carries it.
  async paste(text) {
    if (this.engine === 'firefox') {
      await this.page.evaluate((t) => navigator.clipboard.writeText(t), text);
      await this.ctrl('v');
      return;
    }
    await this.page.evaluate(synthesized_paste, text);
  }

  // Makes the window `width` x `height`, as an on-screen keyboard that
  // opens makes it shorter.
  resize(width, height) {
    return this.page.setViewport({ width, height });
  }

  async screenshot(path) {
    await this.page.evaluate(two_frames);
    await this.page.screenshot({ path });
  }

  close() {
    return this.page.close();
  }
}

// Dispatches a paste event that carries `text`, at the focused element.
function synthesized_paste(text) {
  const data = new DataTransfer();
  data.setData('text/plain', text);
  document.activeElement.dispatchEvent(
    new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
}

async function free_port() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Starts Xvfb on a display number it picks itself; resolves with the
// process and the display.
async function start_display() {
  const xvfb_args = ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'];
  const xvfb = spawn('Xvfb', xvfb_args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  started.add(xvfb);
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n'))
        resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return { xvfb, display };
}

class webkit_browser {
  static async launch(dark, downloads) {
    const { xvfb, display } = await start_display();
    // MiniBrowser saves downloads, without asking, in the user's folder for
    // them, which GLib reads from user-dirs.dirs.
    let config = {};
    if (downloads !== null) {
      const folder = join(downloads, '.config');
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
      config = { XDG_CONFIG_HOME: folder };
    }
    const port = await free_port();
    const log = process.env.RADDOPPIO_WEBKIT_LOG;
    const output = log === undefined ? 'ignore' : (await import('node:fs')).openSync(log, 'a');
    const driver_process = spawn('WebKitWebDriver', [`--port=${port}`],
                                 { stdio: ['ignore', output, output],
                                   env: { ...process.env, ...config, DISPLAY: display } });
    started.add(driver_process);
    const server = `http://127.0.0.1:${port}`;
    for (let i = 0; ; ++i) {
      try {
        if ((await fetch(`${server}/status`)).ok)
          break;
      } catch (error) {
        if (i === 100)
          throw error;
      }
      await sleep(50);
    }
    const capabilities = new Capabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {
        binary: minibrowser,
        args: ['--automation', ...(dark ? ['--dark-mode'] : [])],
      },
    });
    const driver = await new Builder().usingServer(server).withCapabilities(capabilities).build();
    return new webkit_browser(driver, [driver_process, xvfb], dark);
  }

  constructor(driver, processes, dark) {
    this.name = 'webkit';
    this.driver = driver;
    this.processes = processes;
    this.dark = dark;
  }

  // MiniBrowser's window is at least 447 px wide: a narrower page is opened
  // in a frame of that width, in a page that holds only the frame. `until`
  // 'domcontentloaded' resolves as soon as the page is parsed (a page of
  // full width only).
  async open(url, { width = 1024, height = 768, until = 'load' } = {}) {
    const narrow = width < 447;
    await this.driver.manage().window().setRect({ width: narrow ? 447 : width, height });
    if (!narrow && until === 'domcontentloaded') {
      await this.driver.get('about:blank');
      await this.driver.executeScript('location.href = arguments[0];', url);
      await this.driver.wait(() => this.driver.executeScript(
        'return location.href === arguments[0] && document.readyState !== "loading";', url)
        .catch(() => false), 10_000);
      return new webkit_page(this.driver, null);
    }
    if (!narrow) {
      await this.driver.get('about:blank'); // else a link that differs by its fragment alone
      await this.driver.get(url); // would not load the page again
      return new webkit_page(this.driver, null);
    }
    if (width !== 360)
      throw new Error('a narrow page is 360 px wide');
    await this.driver.get(new URL(`/narrow.html${new URL(url).hash}`, url).href);
    const frame = await this.driver.findElement({ id: 'page' });
    await this.driver.wait(async () => {
      await this.driver.switchTo().defaultContent();
      await this.driver.switchTo().frame(frame);
      return this.driver.executeScript("return document.readyState === 'complete'");
    }, 10_000);
    return new webkit_page(this.driver, frame);
  }

  async close() {
    try {
      await this.driver.quit();
    } finally {
      for (const child of this.processes)
        stop(child);
    }
  }
}

// WebDriver's key for a key named as KeyboardEvent.key names it
// ('ArrowRight' is Key.ARROW_RIGHT).
function webdriver_key(name) {
  const key = Key[name.replace(/([a-z])([A-Z])/g, '$1_$2').toUpperCase()];
  if (key === undefined)
    throw new Error(`no WebDriver key for ${name}`);
  return key;
}

class webkit_page {
  constructor(driver, frame) {
    this.engine = 'webkit';
    this.driver = driver;
    this.frame = frame; // the frame the page is in, if it is in one
    this.requests = null; // WebDriver does not tell
    this.dialogs = [];
  }

  evaluate(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }

  run_script(source) {
    return this.driver.executeScript(source);
  }

  type(text) {
    const keys = [...text].map((ch) => (ch === '\n' ? Key.ENTER : ch));
    return this.driver.actions().sendKeys(...keys).perform();
  }

  key(name) {
    return this.driver.actions().sendKeys(webdriver_key(name)).perform();
  }

  // WebDriver sends no key repeats: the presses come one after the other.
  hold(name, repeats) {
    return this.driver.actions().sendKeys(...Array(repeats + 1).fill(webdriver_key(name)))
      .perform();
  }

  // Clicks the element `selector` names, in the window first, as a click
  // of WebDriver's own would put it. Brought into the window, a part laid
  // out only once in view (content-visibility) takes its size, which may
  // move the element again: it is brought in again two frames later.
  async click(selector) {
    const element = await this.driver.findElement({ css: selector });
    for (let i = 0; i < 2; ++i) {
      await this.driver.executeScript('arguments[0].scrollIntoView({ block: "nearest" });',
                                      element);
      await this.evaluate(two_frames);
    }
    await this.driver.actions().move({ origin: element }).click().perform();
  }

  ctrl(key) {
    return this.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
  }

  // Chooses the files at `paths` in the file chooser `selector` names: the
  // paths sent to it as keys, a line each, as WebDriver gives files.
  async choose_files(selector, paths) {
    const chooser = await this.driver.findElement({ css: selector });
    await chooser.sendKeys(paths.join('\n'));
  }

  // Clicks the point `x`, `y` of the page's window, whatever is there: the
  // element found there is clicked with the mouse (WebDriver's pointer
  // moves by the top window's coordinates, and a narrow page is in a
  // frame). WebKitWebDriver has no touch: a tap is a click.
  async click_at(x, y) {
    const found = await this.evaluate((at_x, at_y) => {
      const element = document.elementFromPoint(at_x, at_y);
      if (element === null)
        return false;
      document.querySelector('[data-clicked-at]')?.removeAttribute('data-clicked-at');
      element.setAttribute('data-clicked-at', '');
      return true;
    }, x, y);
    if (found)
      await this.click('[data-clicked-at]');
  }

  tap_at(x, y) {
    return this.click_at(x, y);
  }

  paste(text) {
    return this.evaluate(synthesized_paste, text);
  }

  // A page in a frame gets a frame of that size; else the window takes it
  // (447 px wide at least).
  async resize(width, height) {
    if (this.frame === null) {
      await this.driver.manage().window().setRect({ width, height });
      return;
    }
    await this.driver.switchTo().defaultContent();
    try {
      await this.driver.executeScript((w, h) => {
        const frame = document.getElementById('page');
        frame.style.width = `${w}px`;
        frame.style.height = `${h}px`;
      }, width, height);
    } finally {
      await this.driver.switchTo().frame(this.frame);
    }
  }

  async screenshot(path) {
    await this.evaluate(two_frames);
    const png = this.frame === null ? await this.driver.takeScreenshot()
                                    : await this.frame_screenshot();
    writeFileSync(path, Buffer.from(png, 'base64'));
  }

  async frame_screenshot() {
    await this.driver.switchTo().defaultContent();
    try {
      return await this.frame.takeScreenshot();
    } finally {
      await this.driver.switchTo().frame(this.frame);
    }
  }

  async close() {
    if (this.frame !== null)
      await this.driver.switchTo().defaultContent();
  }
}
