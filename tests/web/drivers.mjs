// The drivers of tests/web/browser_test.mjs: each engine opened on a URL
// behind one interface, Driver, and what the cases need around them, a web
// server for the page and a meter of a browser's memory. Every browser,
// driver and display that a driver starts ends with its close(), or, if
// opening fails part way, before open() gives up.
//
// The browsers are found on PATH: chromium, firefox-esr (or firefox) and
// WebKitWebDriver, which starts the MiniBrowser built with it. KIVO_CHROMIUM,
// KIVO_FIREFOX, KIVO_WEBKITWEBDRIVER and KIVO_MINIBROWSER name others. An
// engine that is missing fails to open, and says what to install.

import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { basename, delimiter, join } from "node:path";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";
import { Builder, By } from "selenium-webdriver";
import remote from "selenium-webdriver/remote/index.js";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// What a browser must do for the cases, whatever drives it: choose(path)
// puts a file in the file input, pick(tool) chooses the game, run() presses
// the button, state() gives { lines: [[stream, text]], busy, disabled
// (whether the button is), download: name or null, bytes: base64 or null },
// evaluate(fn, ...args) runs fn in the page, drop(name, base64) drops a
// file on the page, screenshot(name) and close(). Those that can also set
// the viewport have viewport(width, height, phone) and fits(width): with
// `phone`, and in fits, Chromium plays a phone, as its device emulation
// does (a mobile viewport, touch, two device pixels to a CSS pixel), where
// a page without its viewport line is laid out at a desktop's width. pid
// is the process whose tree runs the page, whose memory the cases measure.
class Driver {}



// Chromium and Firefox, through puppeteer-core: CDP and WebDriver BiDi.
class Puppet extends Driver {
  static async open(product, executablePath, url, { scratch, shots }) {
    const args = product === "chrome"
      ? ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--allow-file-access-from-files",
         ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])]
      : ["--headless"];
    const browser = await puppeteer.launch({ browser: product, executablePath, args, headless: true,
                                             userDataDir: mkdtempSync(join(scratch, "profile-")) });
    // A browser that started but could not open the page ends here, since
    // no case will have a driver to close.
    try {
      const page = await browser.newPage();
      const driver = new Puppet(browser, page, shots, product);
      page.on("console", (message) => {
        if (message.type() === "error") driver.errors.push(message.text());
      });
      page.on("pageerror", (error) => driver.errors.push(String(error)));
      // The page itself, its module's data: URL and its download's blob:
      // URL stay on the device. Any other request would leave it.
      page.on("request", (request) => {
        if (request.url() !== url && !/^(data|blob):/.test(request.url())) driver.requests.push(request.url());
      });
      await page.setViewport({ width: 390, height: 844 });
      await page.goto(url);
      return driver;
    } catch (error) {
      await browser.close().catch(() => {});
      throw error;
    }
  }
  constructor(browser, page, shots, product) {
    super();
    Object.assign(this, { browser, page, shots, product, errors: [], requests: [] });
  }
  // Runs `bring`, which brings the page to a state, in the colour
  // `scheme`, and returns what axe-core finds wrong there.
  async audit(scheme, bring) {
    await this.page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    await bring();
    await this.page.evaluate(axeSource);
    const found = await this.page.evaluate(() => axe.run(document, { runOnly: { type: "tag", values:
      ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa", "best-practice"] } })
      .then((results) => results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`)));
    await this.page.emulateMediaFeatures([]);
    return found;
  }
  async reload() { await this.page.reload(); }
  async choose(path) { await (await this.page.$("input[type=file]")).uploadFile(path); }
  async pick(tool) { await this.page.select("select", tool); }
  async run() {
    await this.page.evaluate(() => { document.querySelector("output").replaceChildren(); });
    await this.page.click("button");
  }
  async state() { return this.page.evaluate(readState); }
  async evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  get pid() { return this.browser.process()?.pid; }
  async viewport(width, height, phone = false) {
    const emulated = phone && this.product === "chrome" ? { isMobile: true, hasTouch: true, deviceScaleFactor: 2 } : {};
    await this.page.setViewport({ width, height, ...emulated });
  }
  async drop(name, base64) { return this.page.evaluate(dropFile, name, base64); }
  async screenshot(name) { await this.page.screenshot({ path: join(this.shots, name + ".png") }); }
  // Returns whether the page fits a viewport so wide, with no sideways
  // scrolling.
  async fits(width) {
    await this.viewport(width, 844, true);
    return this.page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
  }
  async close() { await this.browser.close(); }
}


// WebKit, driven through WebKitWebDriver by selenium-webdriver, on an X
// display of its own.
class WebKit extends Driver {
  static async open(program, url, { scratch, shots }) {
    // What opening started, to end if it fails part way, since no case
    // will have a driver to close.
    const started = [];
    try {
      const x = await xvfb();
      started.push(() => x.server.kill());
      // selenium-webdriver's service gives the driver a free port, and
      // waits until it answers there.
      const service = new remote.DriverService.Builder(program).setLoopback(true)
        .setEnvironment({ ...process.env, DISPLAY: x.display, HOME: mkdtempSync(join(scratch, "home-")) }).build();
      started.push(() => service.kill());
      const address = await service.start(60000);
      // MiniBrowser takes a while to start, the more so on a busy machine:
      // a minute is given for a session. The driver starts the MiniBrowser
      // that was built with it, unless KIVO_MINIBROWSER names another.
      const browserOptions = { args: ["--automation"],
                               ...(process.env.KIVO_MINIBROWSER ? { binary: process.env.KIVO_MINIBROWSER } : {}) };
      let session, last = "no answer";
      for (const deadline = Date.now() + 60000; !session && Date.now() < deadline;) {
        try {
          session = await new Builder().usingServer(address)
            .withCapabilities({ browserName: "MiniBrowser", "webkitgtk:browserOptions": browserOptions }).build();
        } catch (error) {
          last = String(error);
          await new Promise((r) => setTimeout(r, 200));
        }
      }
      if (!session) throw new Error(`WebKitWebDriver gave no session in a minute: ${last}`);
      started.push(() => session.quit());
      // The driver runs the MiniBrowser, whose processes run the page.
      const pid = childRunning(program);
      if (!pid) throw new Error(`no process of this test runs ${program}, whose memory the cases measure`);
      await session.get(url);
      // WebDriver shows no console and no requests, so the page keeps its
      // errors from here on, and the requests that its content security
      // policy refused, for collect() to read. The browser's own record of
      // what the page fetched goes back to the page's start.
      await session.executeScript(`
        window.pageErrors = [];
        window.refused = [];
        addEventListener("error", (event) => pageErrors.push(String(event.message)));
        addEventListener("unhandledrejection", (event) => pageErrors.push(String(event.reason)));
        document.addEventListener("securitypolicyviolation", (event) => refused.push(event.blockedURI));`);
      return new WebKit(session, service, x.server, shots, pid);
    } catch (error) {
      for (const end of started.reverse()) await Promise.resolve().then(end).catch(() => {});
      throw error;
    }
  }
  constructor(session, service, display, shots, pid) {
    super();
    Object.assign(this, { session, service, display, shots, pid });
  }
  // Reads what the page kept: its errors, and its requests but for those
  // that stay on the device. The browser's record holds each request that
  // an answer came back for; the page's, those that its content security
  // policy refused once it had loaded. A request that the network refused
  // shows in neither, as in Firefox's record, and only Chromium's holds it.
  async collect() {
    const kept = await this.session.executeScript(`return {
      errors: pageErrors,
      requests: [...performance.getEntriesByType("resource").map((entry) => entry.name), ...refused] };`);
    this.errors = kept.errors;
    this.requests = kept.requests.filter((request) => !/^(data|blob):/.test(request));
  }
  async choose(path) { await this.session.findElement(By.css("input[type=file]")).sendKeys(path); }
  async pick(tool) {
    await this.session.executeScript("document.querySelector('select').value = arguments[0];", tool);
  }
  async run() {
    await this.session.executeScript("document.querySelector('output').replaceChildren();");
    await this.session.findElement(By.css("button")).click();
  }
  async state() {
    return this.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; (${readState})().then(done);`);
  }
  // Fails as the function in the page failed, as puppeteer's evaluate does.
  async evaluate(fn, ...args) {
    const result = await this.session.executeAsyncScript(`const done = arguments[arguments.length - 1];
      Promise.resolve((${fn})(...[...arguments].slice(0, -1)))
        .then((value) => done({ value }), (error) => done({ failed: String(error) }));`, ...args);
    if ("failed" in result) throw new Error(result.failed);
    return result.value;
  }
  async drop(name, base64) {
    return this.session.executeScript(`return (${dropFile})(arguments[0], arguments[1]);`, name, base64);
  }
  async screenshot(name) {
    // Its screenshots can show an earlier frame, so it takes them until two agree.
    let last = null;
    for (let tries = 0; tries < 10; ++tries) {
      const shot = await this.session.takeScreenshot();
      if (shot === last) break;
      last = shot;
      await new Promise((r) => setTimeout(r, 200));
    }
    writeFileSync(join(this.shots, name + ".png"), Buffer.from(last, "base64"));
  }
  async close() {
    try { await this.session.quit(); } finally { await this.service.kill(); this.display.kill(); }
  }
}

// Starts an X display of this test's own, for WebKit.
function xvfb() {
  return new Promise((resolvePromise, reject) => {
    const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                         { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    server.stdio[3].once("data", (data) => resolvePromise({ server, display: ":" + String(data).trim() }));
    server.once("exit", () => reject(new Error("Xvfb did not start")));
  });
}



// In the page: returns what it shows, and the download's bytes.
async function readState() {
  const output = document.querySelector("output");
  const lines = [...output.children].map((line) => [line.className, line.textContent.replace(/\n$/, "")]);
  const busy = output.getAttribute("aria-busy") === "true";
  const disabled = document.querySelector("button").disabled;
  const anchor = document.querySelector("a[download]");
  if (!anchor) return { lines, busy, disabled, download: null, bytes: null };
  const buffer = new Uint8Array(await (await fetch(anchor.href)).arrayBuffer());
  let binary = "";
  for (const byte of buffer) binary += String.fromCharCode(byte);
  return { lines, busy, disabled, download: anchor.getAttribute("download"), bytes: btoa(binary) };
}

// In the page: drops a file on it, as a file manager drops one. Returns
// the events of the drop that the page did not cancel, which the browser
// would act on itself: for a drop, by opening the file in the page's place.
function dropFile(name, base64) {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], name));
  const target = document.querySelector("input[type=file]").closest("div") || document.body;
  return ["dragenter", "dragover", "drop"].filter((type) =>
    target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer })));
}


// In the page: presses the button and, while the run goes, does `during`:
// presses it again, chooses the next game, or chooses another file.
// Returns what the page showed as the run went, the time from the press to
// the result, and the longest that the page's own thread was held
// meanwhile, as a timer that ticks every 5 ms sees it. Fails if the run
// does not finish within `limit` ms: runLimit, which the page, where this
// runs, cannot see.
export async function pressDuring(during, limit = 30000) {
  const button = document.querySelector("button"), output = document.querySelector("output");
  let last = performance.now(), longest = 0;
  const beat = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 5);
  const started = performance.now();
  button.click();
  const going = { busy: output.getAttribute("aria-busy") === "true", disabled: button.disabled,
                  saves: document.querySelectorAll("a[download]").length, said: output.textContent };
  if (during === "press") button.click();
  if (during === "game") {
    const select = document.querySelector("select");
    select.selectedIndex = (select.selectedIndex + 1) % select.options.length;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  }
  if (during === "file") {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(16)], "other.exe"));
    const input = document.querySelector("input[type=file]");
    input.files = transfer.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  }
  while (output.getAttribute("aria-busy") === "true") {
    if (performance.now() - started > limit) {
      clearInterval(beat);
      throw new Error(`the page did not finish within ${limit / 1000} s`);
    }
    await new Promise((r) => setTimeout(r, 1));
  }
  const elapsed = performance.now() - started;
  clearInterval(beat);
  return { ...going, elapsed, longest: Math.max(longest, performance.now() - last),
           savesAfter: document.querySelectorAll("a[download]").length };
}

// A web server on the loopback, which serves the page PAGE_FILE alone, and
// keeps the path of every request that it was asked in `requests`. Resolves
// to { url, requests, close() } once it listens.
export async function servePage(pageFile) {
  const page = readFileSync(pageFile);
  const served = { requests: [] };
  const http = createServer((request, reply) => {
    served.requests.push(request.url);
    if (request.url === "/" + basename(pageFile)) {
      reply.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      reply.end(page);
    } else {
      reply.writeHead(404);
      reply.end();
    }
  });
  await new Promise((resolvePromise) => http.listen(0, "127.0.0.1", resolvePromise));
  served.url = `http://127.0.0.1:${http.address().port}/${basename(pageFile)}`;
  served.close = () => new Promise((resolvePromise) => http.close(resolvePromise));
  return served;
}

// Returns each process's parent, by its id, as /proc gives them now.
function parents() {
  const of = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      of.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch { /* gone meanwhile */ }
  }
  return of;
}

// Returns the process `pid` and all its descendants.
function tree(pid) {
  const all = parents(), members = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent] of all)
      if (members.has(parent) && !members.has(child)) { members.add(child); grew = true; }
  }
  return members;
}

// Returns the resident memory of the processes `members`, in bytes: the
// kernel gives each one's in KiB.
function residentMemory(members) {
  let total = 0;
  for (const member of members) {
    try {
      total += Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${member}/status`, "utf8"))[1]) * 1024;
    } catch { /* gone, or a thread with no memory of its own */ }
  }
  return total;
}

// Returns the resident memory of a process and all its descendants, in bytes.
export function treeMemory(pid) {
  return residentMemory(tree(pid));
}

// Starts sampling the resident memory of a process and all its
// descendants, every 25 ms, which sees what a run takes while it runs and
// frees once it ends. Returns { start, stop() }: the memory as sampling
// began, and a function that stops it and returns the most that the tree
// took more than that, in bytes. The tree is read again every half a
// second, as a browser starts and ends processes.
export function sampleMemory(pid) {
  let members = tree(pid), read = Date.now();
  const start = residentMemory(members);
  let most = start;
  const timer = setInterval(() => {
    if (Date.now() - read > 500) [members, read] = [tree(pid), Date.now()];
    most = Math.max(most, residentMemory(members));
  }, 25);
  return { start, stop() { clearInterval(timer); return Math.max(most, treeMemory(pid)) - start; } };
}

// Returns the id of the newest child of this process that runs `program`,
// or undefined.
function childRunning(program) {
  const children = [...parents()].filter(([, parent]) => parent === process.pid).map(([child]) => child);
  return children.sort((a, b) => b - a).find((child) => {
    try { return basename(readlinkSync(`/proc/${child}/exe`)) === basename(program); } catch { return false; }
  });
}


// Returns the path of the program that the variable `setting` names, or
// else of the first of `names` on PATH. Fails, saying what to install, if
// there is none.
function findProgram(engine, setting, names, install) {
  const candidates = process.env[setting]
    ? [process.env[setting]]
    : names.flatMap((name) => (process.env.PATH || "").split(delimiter).filter(Boolean).map((dir) => join(dir, name)));
  for (const candidate of candidates) {
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not this one */ }
  }
  throw new Error(`${engine} is missing: ${process.env[setting] ? `${setting} names ${process.env[setting]}, ` +
    "which is no program" : `no ${names.join(" or ")} on PATH, and ${setting} is not set`}. Install ${install}.`);
}

// Each engine, by what opens the page at a URL in it, with a folder
// `scratch` for its files and a folder `shots` for its screenshots.
export const engines = [
  ["chromium", (url, folders) => Puppet.open("chrome", findProgram("Chromium", "KIVO_CHROMIUM", ["chromium"],
                                                                   "Debian's chromium"), url, folders)],
  ["firefox", (url, folders) => Puppet.open("firefox", findProgram("Firefox", "KIVO_FIREFOX",
                                                                   ["firefox-esr", "firefox"],
                                                                   "Debian's firefox-esr"), url, folders)],
  ["webkit", (url, folders) => WebKit.open(findProgram("WebKit", "KIVO_WEBKITWEBDRIVER", ["WebKitWebDriver"],
                                                       "Debian's webkit2gtk-driver"), url, folders)],
];
