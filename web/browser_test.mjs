// Usage: node web/browser_test.mjs PAGE.html WORK_DIR
//
// The page as a player uses it, opened from disk (file://) in Debian's
// Chromium and Firefox, headless, and in WebKit's MiniBrowser under an Xvfb
// of its own: each tool's complete run, with the lines it printed and the
// bytes offered for download; a file one byte short; a dropped file; a file
// named KIVO.EXE; ten runs without reloading the page; a sparse file of
// 1 GiB, in about a small file's time and memory, never holding the page's
// thread; a second press, another game or another file during a run; a
// phone's narrowest screen; axe-core's audit in Chromium, light and dark;
// no error in the page's console and no request leaving it. A screenshot
// of each state goes into WORK_DIR. Every browser, driver and display it
// starts ends with it.

import { spawn } from "node:child_process";
import { execFileSync } from "node:child_process";
import { closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, statSync,
         writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const [pageFile, workDir] = process.argv.slice(2).map((path) => resolve(path));
const pageUrl = pathToFileURL(pageFile).href;
mkdirSync(workDir, { recursive: true });
const files = mkdtempSync(join(tmpdir(), "kivo-web-"));

// The programs, as tools/tools.tsv gives them: name, output, offset, length, game.
const tools = readFileSync(new URL("../tools/tools.tsv", import.meta.url), "utf8").split("\n")
  .filter((line) => line.trim() && !line.startsWith("#"))
  .map((line) => {
    const [value, out, offset, length] = line.trim().split(/\s+/);
    return { value, offset: Number(offset), length: Number(length), out,
             written: out.toUpperCase() + " written..." };
  });

// Bytes that give away a copy taken from the wrong place.
function pattern(size, seed = 1) {
  const bytes = new Uint8Array(size);
  let x = (seed * 2654435761 + 1) >>> 0;
  for (let i = 0; i < size; ++i) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

function source(name, size) {
  const dir = mkdtempSync(join(files, "case-"));
  const path = join(dir, name);
  writeFileSync(path, pattern(size));
  return path;
}

let passed = 0, failed = 0;
function check(what, ok, detail = "") {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    console.log(`FAILED: ${what}${detail ? ": " + String(detail).slice(0, 500) : ""}`);
  }
}

// What a browser must do for the cases, whatever drives it: choose(path)
// puts a file in the file input, pick(tool) chooses the game, run() presses
// the button, state() gives { lines: [[stream, text]], download: name or
// null, bytes: base64 or null }, drop(name, base64) drops a file on the
// page, screenshot(name) and close().
class Driver {}

// Runs the page's tool and waits for its lines.
async function runOnce(driver, tool) {
  await driver.pick(tool);
  await driver.run();
  for (let tries = 0; tries < 100; ++tries) {
    const state = await driver.state();
    if (state.lines.length > 0 && !state.busy) return state;
    await new Promise((r) => setTimeout(r, 100));
  }
  return driver.state();
}

async function cases(name, driver) {
  for (const t of tools) {
    const expected = pattern(t.offset + t.length).slice(t.offset);
    await driver.choose(source("kivo.exe", t.offset + t.length + 17));
    const state = await runOnce(driver, t.value);
    await driver.screenshot(`${name}-${t.value}-done`);
    check(`${name}: ${t.value} prints its two lines`, JSON.stringify(state.lines) ===
      JSON.stringify([["stdout", t.written], ["stdout", "Done."]]), JSON.stringify(state.lines));
    check(`${name}: ${t.value} offers ${t.out}`, state.download === t.out, state.download);
    check(`${name}: ${t.value}'s download is the block`, state.bytes !== null &&
      Buffer.from(state.bytes, "base64").equals(Buffer.from(expected)));
  }

  const short = tools[0];
  await driver.choose(source("kivo.exe", short.offset + short.length - 1));
  let state = await runOnce(driver, short.value);
  await driver.screenshot(`${name}-short`);
  check(`${name}: a short file prints one error`, JSON.stringify(state.lines) ===
    JSON.stringify([["stderr", "Couldn't read KIVO.EXE."]]), JSON.stringify(state.lines));
  check(`${name}: a short file offers nothing`, state.download === null, state.download);

  const upper = tools[1];
  await driver.choose(source("KIVO.EXE", upper.offset + upper.length));
  state = await runOnce(driver, upper.value);
  check(`${name}: a file named KIVO.EXE is read`, state.download === upper.out &&
    Buffer.from(state.bytes, "base64").equals(Buffer.from(pattern(upper.offset + upper.length).slice(upper.offset))));

  const dropped = tools[0];
  await driver.drop("kivo.exe", Buffer.from(pattern(dropped.offset + dropped.length, 7)).toString("base64"));
  state = await runOnce(driver, dropped.value);
  await driver.screenshot(`${name}-dropped`);
  check(`${name}: a dropped file is read`, state.download === dropped.out &&
    Buffer.from(state.bytes, "base64").equals(
      Buffer.from(pattern(dropped.offset + dropped.length, 7).slice(dropped.offset))));

  // Ten runs in a row, without reloading, alternating the tools and a
  // failure: each shows its own outcome alone.
  let steady = true;
  for (let i = 0; i < 10; ++i) {
    const t = tools[i % 2];
    const size = i % 3 === 2 ? t.offset : t.offset + t.length;
    await driver.choose(source("kivo.exe", size));
    state = await runOnce(driver, t.value);
    const ok = size === t.offset
      ? state.download === null && state.lines.length === 1 && state.lines[0][1] === "Couldn't read KIVO.EXE."
      : state.download === t.out && state.lines.length === 2 &&
        Buffer.from(state.bytes, "base64").equals(Buffer.from(pattern(size).slice(t.offset)));
    steady &&= ok;
  }
  check(`${name}: ten runs without reloading`, steady);
}

// A kivo.exe of 1 GiB whose first bytes are the pattern, as a disc image
// picked by mistake may be: sparse, so that it costs the disk nothing.
function bigSource(head) {
  const path = join(mkdtempSync(join(files, "case-")), "kivo.exe");
  const fd = openSync(path, "w");
  writeSync(fd, pattern(head));
  ftruncateSync(fd, 1024 * 1024 * 1024);
  closeSync(fd);
  return path;
}

// In the page: presses the button and, while the run goes, does `during`:
// presses it again, chooses the other game, or chooses another file. Gives
// what the page showed as the run went, the time from the press to the
// result, and the longest that the page's own thread was held meanwhile,
// as a timer that ticks every 5 ms sees it.
async function pressDuring(during) {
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
  while (output.getAttribute("aria-busy") === "true") await new Promise((r) => setTimeout(r, 1));
  const elapsed = performance.now() - started;
  clearInterval(beat);
  return { ...going, elapsed, longest: Math.max(longest, performance.now() - last),
           savesAfter: document.querySelectorAll("a[download]").length };
}

// In the page: whether each choice of the game fits the menu's box, as wide
// as the menu would be for that choice alone.
function choicesFit() {
  const select = document.querySelector("select");
  return [...select.options].every((option) => {
    const alone = select.cloneNode(false);
    alone.style.cssText = "position: absolute; visibility: hidden; max-width: none; width: auto";
    alone.append(option.cloneNode(true));
    document.body.append(alone);
    const needs = alone.offsetWidth;
    alone.remove();
    return needs <= select.offsetWidth;
  });
}

// In the page: whether the result and the Save control are all within the
// viewport.
function outcomeInView() {
  return ["output", "a[download]"].every((selector) => {
    const box = document.querySelector(selector).getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  });
}

// The resident memory of a process and all its descendants, in bytes.
function treeMemory(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent] of parents)
      if (tree.has(parent) && !tree.has(child)) { tree.add(child); grew = true; }
  }
  for (const member of tree) {
    try {
      total += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${member}/status`, "utf8"))[1]) * 1024;
    } catch { /* gone, or a thread with no memory of its own */ }
  }
  return total;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function runCases(name, driver) {
  const t = tools[0], other = tools[1];
  const block = (seed = 1) => Buffer.from(pattern(t.offset + t.length, seed).slice(t.offset));

  // A file of 1 GiB costs what a small one does: the run reads the block
  // where it lies and no more, in a worker, never holding the page.
  const small = source("kivo.exe", 120 * 1024 + 17);
  const big = bigSource(other.offset + other.length);
  const times = { small: [], big: [] };
  let longest = 0, grew = 0, right = true;
  await driver.pick(t.value);
  await driver.choose(small);
  await driver.evaluate(pressDuring, "");
  const before = driver.pid ? treeMemory(driver.pid) : 0;
  for (let i = 0; i < 5; ++i) {
    for (const [size, path] of [["small", small], ["big", big]]) {
      await driver.choose(path);
      const run = await driver.evaluate(pressDuring, "");
      times[size].push(run.elapsed);
      longest = Math.max(longest, run.longest);
      const state = await driver.state();
      right &&= state.download === t.out && Buffer.from(state.bytes, "base64").equals(block());
      if (driver.pid) grew = Math.max(grew, treeMemory(driver.pid) - before);
    }
  }
  check(`${name}: a file of 1 GiB gives the block`, right);
  check(`${name}: a file of 1 GiB takes at most twice a small one's time`, median(times.big) <= 2 * median(times.small),
        `medians ${median(times.big).toFixed(1)} and ${median(times.small).toFixed(1)} ms`);
  check(`${name}: the page's thread is never held 50 ms`, longest <= 50, `${longest.toFixed(1)} ms`);
  if (driver.pid) {
    check(`${name}: a file of 1 GiB takes at most 64 MB more memory`, grew <= 64 * 1024 * 1024,
          `${(grew / 1024 / 1024).toFixed(1)} MB`);
  }
  console.log(`browser_test: ${name}: press to result, median ${median(times.small).toFixed(1)} ms for 120 KiB, ` +
              `${median(times.big).toFixed(1)} ms for 1 GiB; the page's thread held at most ${longest.toFixed(1)} ms` +
              (driver.pid ? `; ${(grew / 1024 / 1024).toFixed(1)} MB more memory at most` : ""));

  // As a run goes, it says so, and nothing of the run before stays; a
  // second press, another game or another file changes nothing of it.
  for (const during of ["press", "game", "file"]) {
    await driver.pick(t.value);
    await driver.choose(big);
    const run = await driver.evaluate(pressDuring, during);
    const state = await driver.state();
    check(`${name}: a run says it is copying, with the button off and no Save control`,
          run.busy && run.disabled && run.saves === 0 && /Copying/.test(run.said), JSON.stringify(run));
    check(`${name}: with a ${during} during a run, one run of the game and file of the press`,
          run.savesAfter === 1 && state.download === t.out && Buffer.from(state.bytes, "base64").equals(block()) &&
          JSON.stringify(state.lines) === JSON.stringify([["stdout", t.written], ["stdout", "Done."]]),
          JSON.stringify({ ...state, bytes: undefined, saves: run.savesAfter }));
  }

  // A drop after a pick: the file input names the dropped file too.
  await driver.choose(small);
  await driver.drop("dropped.bin", Buffer.from(pattern(t.offset + t.length, 7)).toString("base64"));
  const named = await driver.evaluate(() => [document.querySelector("input[type=file]").files[0]?.name,
                                             document.getElementById("chosen").textContent]);
  check(`${name}: a dropped file is the one the page names`,
        named[0] === "dropped.bin" && named[1] === "Chosen: dropped.bin", JSON.stringify(named));

  // What next: a failure's hint stands beside the tool's line, not in it.
  await driver.choose(source("kivo.exe", t.offset));
  await driver.evaluate(pressDuring, "");
  const failure = await driver.state();
  const hint = await driver.evaluate(() => document.getElementById("next").textContent);
  check(`${name}: a failure shows the tool's line alone, and a hint beside it`,
        JSON.stringify(failure.lines) === JSON.stringify([["stderr", "Couldn't read KIVO.EXE."]]) &&
        /other game/.test(hint), hint);
}

// Chromium and Firefox, through puppeteer-core: CDP and WebDriver BiDi.
class Puppet extends Driver {
  static async open(product, executablePath) {
    const args = product === "chrome"
      ? ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--allow-file-access-from-files",
         ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])]
      : ["--headless"];
    const browser = await puppeteer.launch({ browser: product, executablePath, args, headless: true,
                                             userDataDir: mkdtempSync(join(files, "profile-")) });
    const page = await browser.newPage();
    const driver = new Puppet(browser, page, product);
    page.on("console", (message) => {
      if (message.type() === "error") driver.errors.push(message.text());
    });
    page.on("pageerror", (error) => driver.errors.push(String(error)));
    // The page's own file, its module's data: URL and its download's
    // blob: URL stay on the device; anything else would leave it.
    page.on("request", (request) => {
      if (request.url() !== pageUrl && !/^(data|blob):/.test(request.url())) driver.requests.push(request.url());
    });
    await page.setViewport({ width: 390, height: 844 });
    await page.goto(pageUrl);
    return driver;
  }
  constructor(browser, page, product) {
    super();
    Object.assign(this, { browser, page, product, errors: [], requests: [] });
    // axe-core runs in Chromium, in each state of the page, light and dark.
    if (product === "chrome") this.audit = this.axe;
  }
  async axe(name) {
    const t = tools[0];
    const states = [
      ["start", async () => { await this.page.reload(); }],
      ["done", async () => {
        await this.choose(source("kivo.exe", t.offset + t.length));
        await this.pick(t.value);
        await this.evaluate(pressDuring, "");
      }],
      ["failed", async () => {
        await this.choose(source("kivo.exe", t.offset));
        await this.evaluate(pressDuring, "");
      }],
    ];
    for (const scheme of ["light", "dark"]) {
      await this.page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      for (const [state, reach] of states) {
        await reach();
        await this.page.evaluate(axeSource);
        const found = await this.page.evaluate(() => axe.run(document, { runOnly: { type: "tag", values:
          ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa", "best-practice"] } })
          .then((results) => results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`)));
        check(`${name}: axe-core finds nothing in the ${scheme} ${state} page`, found.length === 0, found.join("; "));
        if (scheme === "dark") await this.screenshot(`${name}-dark-${state}`);
      }
    }
    await this.page.emulateMediaFeatures([]);
  }
  async choose(path) { await (await this.page.$("input[type=file]")).uploadFile(path); }
  async pick(tool) { await this.page.select("select", tool); }
  async run() {
    await this.page.evaluate(() => { document.querySelector("output").replaceChildren(); });
    await this.page.click("button");
  }
  async state() { return this.page.evaluate(readState); }
  async evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  get pid() { return this.browser.process()?.pid; }
  async viewport(width, height) { await this.page.setViewport({ width, height }); }
  async drop(name, base64) { await this.page.evaluate(dropFile, name, base64); }
  async screenshot(name) { await this.page.screenshot({ path: join(workDir, name + ".png") }); }
  // Whether the page fits a viewport so wide, with no sideways scrolling.
  async fits(width) {
    await this.page.setViewport({ width, height: 844 });
    return this.page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
  }
  async close() { await this.browser.close(); }
}

// In the page: what it shows, and the download's bytes.
async function readState() {
  const output = document.querySelector("output");
  const lines = [...output.children].map((line) => [line.className, line.textContent.replace(/\n$/, "")]);
  const busy = output.getAttribute("aria-busy") === "true";
  const anchor = document.querySelector("a[download]");
  if (!anchor) return { lines, busy, download: null, bytes: null };
  const buffer = new Uint8Array(await (await fetch(anchor.href)).arrayBuffer());
  let binary = "";
  for (const byte of buffer) binary += String.fromCharCode(byte);
  return { lines, busy, download: anchor.getAttribute("download"), bytes: btoa(binary) };
}

// In the page: a file dropped on it, as a file manager drops one.
function dropFile(name, base64) {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], name));
  const target = document.querySelector("input[type=file]").closest("div") || document.body;
  for (const type of ["dragenter", "dragover", "drop"])
    target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
}

// WebKit, through WebKitWebDriver and plain W3C WebDriver over HTTP.
class WebKit extends Driver {
  static async open(display) {
    const minibrowser = execFileSync("dpkg", ["-L", "libwebkit2gtk-4.1-0"]).toString().split("\n")
      .find((line) => line.endsWith("/MiniBrowser"));
    const port = 4444 + (process.pid % 1000);
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: { ...process.env, DISPLAY: display, HOME: mkdtempSync(join(files, "home-")) }, stdio: "ignore" });
    const base = `http://127.0.0.1:${port}`;
    let session;
    for (let tries = 0; tries < 100 && !session; ++tries) {
      try {
        const reply = await fetch(`${base}/session`, { method: "POST", body: JSON.stringify({ capabilities: {
          alwaysMatch: { browserName: "MiniBrowser",
                         "webkitgtk:browserOptions": { binary: minibrowser, args: ["--automation"] } } } }) });
        session = (await reply.json()).value.sessionId;
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    if (!session) throw new Error("WebKitWebDriver gave no session");
    const webkit = new WebKit(driver, `${base}/session/${session}`);
    await webkit.call("POST", "/url", { url: pageUrl });
    // WebDriver shows no console: the page's errors from here on are kept
    // in the page, for errors() to read.
    await webkit.call("POST", "/execute/sync", { args: [], script: `
      window.pageErrors = [];
      addEventListener("error", (event) => pageErrors.push(String(event.message)));
      addEventListener("unhandledrejection", (event) => pageErrors.push(String(event.reason)));` });
    return webkit;
  }
  constructor(process, url) {
    super();
    Object.assign(this, { process, url, requests: [] });
  }
  get errors() { return this.pageErrors || []; }
  async collect() { this.pageErrors = await this.call("POST", "/execute/sync", { script: "return pageErrors;", args: [] }); }
  async call(method, path, body) {
    const reply = await fetch(this.url + path, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    const json = await reply.json();
    if (json.value && json.value.error) throw new Error(`${path}: ${json.value.message}`);
    return json.value;
  }
  async element(selector) {
    const found = await this.call("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }
  async choose(path) {
    await this.call("POST", `/element/${await this.element("input[type=file]")}/value`, { text: path });
  }
  async pick(tool) {
    await this.call("POST", "/execute/sync", { script: "document.querySelector('select').value = arguments[0];",
                                               args: [tool] });
  }
  async run() {
    await this.call("POST", "/execute/sync", { script: "document.querySelector('output').replaceChildren();",
                                               args: [] });
    await this.call("POST", `/element/${await this.element("button")}/click`, {});
  }
  async state() {
    return this.call("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1]; (${readState})().then(done);`, args: [] });
  }
  async evaluate(fn, ...args) {
    return this.call("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
               Promise.resolve((${fn})(...[...arguments].slice(0, -1)))
                 .then(done, (error) => done({ error: String(error) }));`,
      args });
  }
  async drop(name, base64) {
    await this.call("POST", "/execute/sync", { script: `(${dropFile})(arguments[0], arguments[1]);`,
                                               args: [name, base64] });
  }
  async screenshot(name) {
    // Its screenshots can show an earlier frame: take them until two agree.
    let last = null;
    for (let tries = 0; tries < 10; ++tries) {
      const shot = await this.call("GET", "/screenshot");
      if (shot === last) break;
      last = shot;
      await new Promise((r) => setTimeout(r, 200));
    }
    writeFileSync(join(workDir, name + ".png"), Buffer.from(last, "base64"));
  }
  async close() {
    try { await fetch(this.url, { method: "DELETE" }); } finally { this.process.kill(); }
  }
}

// An X display of this test's own, for WebKit.
function xvfb() {
  return new Promise((resolvePromise, reject) => {
    const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                         { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    server.stdio[3].once("data", (data) => resolvePromise({ server, display: ":" + String(data).trim() }));
    server.once("exit", () => reject(new Error("Xvfb did not start")));
  });
}

// The one file itself: small, and forbidding itself the network.
const html = readFileSync(pageFile, "utf8");
check("the page is at most 150 KB", statSync(pageFile).size <= 150 * 1024, `${statSync(pageFile).size} bytes`);
check("the page forbids itself every source but its own",
      /<meta http-equiv="Content-Security-Policy" content="default-src 'none';/.test(html));

const started = [];
try {
  const engines = [
    ["chromium", () => Puppet.open("chrome", "/usr/bin/chromium")],
    ["firefox", () => Puppet.open("firefox", "/usr/bin/firefox-esr")],
    ["webkit", async () => {
      const x = await xvfb();
      started.push({ close: async () => x.server.kill() });
      return WebKit.open(x.display);
    }],
  ];
  for (const [name, open] of engines) {
    let driver;
    try {
      driver = await open();
      started.push(driver);
      await driver.screenshot(`${name}-start`);
      await cases(name, driver);
      await runCases(name, driver);
      if (driver.viewport) {
        // The narrowest phone: every choice fits its box, and a run's
        // outcome and its Save control come into view.
        await driver.viewport(320, 568);
        check(`${name}: at 320 px every choice fits the menu`, await driver.evaluate(choicesFit));
        await driver.pick(tools[0].value);
        await driver.choose(source("kivo.exe", tools[0].offset + tools[0].length));
        await driver.evaluate(pressDuring, "");
        await driver.screenshot(`${name}-320`);
        check(`${name}: at 320x568 the result and Save control are in view`,
              await driver.evaluate(outcomeInView));
        await driver.viewport(390, 844);
      }
      if (driver.audit) await driver.audit(name);
      if (driver.fits) {
        // At 200 % zoom a phone's 390 pixels are 195 for the page.
        check(`${name}: readable at 200 % zoom on a phone`, await driver.fits(195));
        await driver.screenshot(`${name}-zoom-200`);
      }
      if (driver.collect) await driver.collect();
      check(`${name}: no error in the page's console`, driver.errors.length === 0, driver.errors.join("; "));
      check(`${name}: no request leaves the page`, driver.requests.length === 0, driver.requests.join(" "));
    } catch (error) {
      check(`${name}: the cases ran`, false, error.stack);
    }
  }
} finally {
  for (const s of started.reverse()) await s.close().catch(() => {});
  rmSync(files, { recursive: true, force: true });
}
console.log(`browser_test: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
