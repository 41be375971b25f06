// Usage: node web/browser_test.mjs PAGE.html WORK_DIR
//
// The page as a player uses it, opened from disk (file://) in Debian's
// Chromium and Firefox, headless, and in WebKit's MiniBrowser under an Xvfb
// of its own: each tool's complete run, with the lines it printed and the
// bytes offered for download; a file one byte short; a dropped file; a file
// named KIVO.EXE; ten runs without reloading the page; no error in the
// page's console and no request leaving it. A screenshot of each state goes
// into WORK_DIR. Every browser, driver and display it starts ends with it.

import { spawn } from "node:child_process";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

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
    const driver = new Puppet(browser, page);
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
  constructor(browser, page) {
    super();
    Object.assign(this, { browser, page, errors: [], requests: [] });
  }
  async choose(path) { await (await this.page.$("input[type=file]")).uploadFile(path); }
  async pick(tool) { await this.page.select("select", tool); }
  async run() {
    await this.page.evaluate(() => { document.querySelector("output").replaceChildren(); });
    await this.page.click("button");
  }
  async state() { return this.page.evaluate(readState); }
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
