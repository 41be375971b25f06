// Usage: node tests/web/browser_test.mjs PAGE.html WORK_DIR ENGINE|all CONTRACT
//
// The page as a player uses it, in Debian's Chromium and Firefox, headless,
// and in WebKit's MiniBrowser under an Xvfb of its own; each opened from
// disk (file://) and served over HTTP from the loopback, as a web site
// serves it. The cases: each program's complete run, with the lines it
// printed and the bytes offered for download; a file one byte short; a
// dropped file; a file named KIVO.EXE; ten runs without reloading the page;
// a menu that names each program's game and output; a sparse file of
// 1 GiB, in a small file's memory, sampled through the runs, and of which
// a run reads no more than any program does, as the page counts it, also
// where the worker can read no file; a second press, another game or
// another file during a run; the hint after a failure; a phone's
// narrowest screen, which Chromium plays as a phone;
// axe-core's audit in Chromium, light and dark; no error in the page's
// console, no request leaving the page, and nothing asked of the web
// server but the page. Each engine and origin is a group of node:test
// cases; ENGINE, chromium, firefox or webkit, runs that engine's alone,
// and all runs every engine.
// The programs, the lines that each prints and its statuses are those of
// the contract CONTRACT, which the build wrote (cmake/contract.cmake).
// A screenshot of each state goes into WORK_DIR. Every browser,
// driver, display and server that it starts ends with it. If the page
// does not answer a run, the engine's cases after it fail at once.
//
// The drivers, the page's server and the memory meter are in drivers.mjs.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readdirSync, rmSync, statSync, readFileSync,
         writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { engines as allEngines, pressDuring, sampleMemory, servePage } from "./drivers.mjs";

const [pageFile, workDir] = process.argv.slice(2, 4).map((path) => resolve(path));
const onlyEngine = process.argv[4] === "all" ? undefined : process.argv[4];
if (process.argv.length !== 6) throw new Error("usage: browser_test.mjs PAGE.html WORK_DIR ENGINE|all CONTRACT");
// The contract: lines of PROGRAM KEY TEXT, a key of several lines on as many.
const said = new Map();
for (const line of readFileSync(process.argv[5], "utf8").split("\n")) {
  const fields = /^([^# ][^ ]*) ([^ ]+) (.*)$/.exec(line);
  if (!fields) continue;
  const [, program, key, text] = fields;
  if (!said.has(program)) said.set(program, new Map());
  const keys = said.get(program);
  keys.set(key, [...(keys.get(key) || []), text]);
}
const tools = [...said].map(([program, keys]) => {
  const lines = (key) => {
    if (!keys.has(key)) throw new Error(`the contract gives ${program} no ${key}`);
    return keys.get(key);
  };
  const [offset, length] = [lines("offset")[0], lines("length")[0]];
  if (!/^\d+$/.test(offset) || !/^\d+$/.test(length)) {
    throw new Error(`the contract gives ${program} an offset or a length that is not a number`);
  }
  return { value: program, offset: Number(offset), length: Number(length), end: Number(offset) + Number(length),
           out: lines("output")[0], game: lines("game")[0], complete: lines("complete").map((text) => ["stdout", text]),
           short: [["stderr", lines("failure.read")[0]]] };
});
if (tools.length === 0) throw new Error("the contract names no program");
mkdirSync(workDir, { recursive: true });
const files = mkdtempSync(join(tmpdir(), "kivo-web-"));
after(() => rmSync(files, { recursive: true, force: true }));

// Returns where the sources first hold `text`, as FILE:LINE, in the model of
// the messages or the code of the programs, or nothing.
const sourceTree = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
function whence(text) {
  const files = ["tools/messages.txt", ...["tools", "extraction"].flatMap((folder) =>
    readdirSync(join(sourceTree, folder)).sort().map((name) => join(folder, name)))];
  for (const file of files) {
    const at = readFileSync(join(sourceTree, file), "utf8").split("\n").findIndex((line) => line.includes(text));
    if (at >= 0) return `${file}:${at + 1}`;
  }
  return "";
}

// Fails unless the page showed the lines `due`, [stream, text] each, and
// says which line differs and where the sources make each.
function sameLines(shown, due, before = "") {
  const first = Math.max(shown.length, due.length);
  for (let i = 0; i < first; ++i) {
    const [got, want] = [shown[i]?.join(": ") ?? "", due[i]?.join(": ") ?? ""];
    if (got === want) continue;
    const [gotAt, wantAt] = [whence(shown[i]?.[1] || "\0"), whence(due[i]?.[1] || "\0")];
    assert.fail(`${before}the page showed '${got}'${gotAt && ` (${gotAt})`} where the contract gives ` +
                `'${want}'${wantAt && ` (${wantAt})`}`);
  }
}

// The program whose block ends farthest into kivo.exe.
const farthest = tools.reduce((a, b) => (b.end > a.end ? b : a));

// Returns bytes that give away a copy taken from the wrong place.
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

// Returns the path of a new file `name` of `size` bytes.
function source(name, size) {
  const dir = mkdtempSync(join(files, "case-"));
  const path = join(dir, name);
  writeFileSync(path, pattern(size));
  return path;
}

// A run of the page takes milliseconds; one that has not finished in this
// long never will.
const runLimit = 30000;

// Runs the page's program and waits for its lines. Fails if they do not
// come within runLimit.
async function runOnce(driver, tool) {
  await driver.pick(tool);
  await driver.run();
  for (const deadline = Date.now() + runLimit; Date.now() < deadline;) {
    const state = await driver.state();
    if (state.lines.length > 0 && !state.busy) return state;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`the page did not finish within ${runLimit / 1000} s`);
}

// Returns the block of `t` in a file of pattern(size, seed), and whether a
// state's download is that block.
function blockOf(t, seed = 1) {
  return Buffer.from(pattern(t.end, seed).slice(t.offset));
}

function sameBytes(state, t, seed = 1) {
  return state.bytes !== null && Buffer.from(state.bytes, "base64").equals(blockOf(t, seed));
}

// Returns the path of a kivo.exe of 1 GiB whose first `head` bytes are the
// pattern, as a disc image picked by mistake may be. It is sparse, so that
// it costs the disk nothing.
function bigSource(head) {
  const path = join(mkdtempSync(join(files, "case-")), "kivo.exe");
  const fd = openSync(path, "w");
  writeSync(fd, pattern(head));
  ftruncateSync(fd, 1024 * 1024 * 1024);
  closeSync(fd);
  return path;
}

// In the page: makes the page's next worker fail: with "start", the
// worker cannot be made; with "throw", it throws as it starts.
function breakWorker(how) {
  window.realWorker = window.realWorker || window.Worker;
  const thrower = URL.createObjectURL(new Blob(["throw new Error('the worker broke');"], { type: "text/javascript" }));
  window.Worker = how === "start"
    ? function () { throw new Error("no worker can be made here"); }
    : function () { return new window.realWorker(thrower); };
}

// In the page: gives the page back its workers.
function mendWorker() {
  if (window.realWorker) window.Worker = window.realWorker;
}

// In the page: counts in window.readBytes each byte that the page and the
// workers of its runs read from any Blob, the chosen File among them,
// through each call that reads one: Blob's arrayBuffer, bytes, text and
// stream, and the reads of FileReader and FileReaderSync. Each worker
// counts its own, and sends the count with each message to the page. With
// `unreadable`, a worker can read no Blob, as WebKitGTK's worker of a page
// opened from disk cannot. uncount() takes the counting away.
function countReads(unreadable) {
  // In the page or a worker: makes each read of a Blob call `report` with
  // its size, or, if `refuse`, fail.
  function instrument(report, refuse) {
    const kept = [];
    const wrap = (object, name, size) => {
      const real = object && object[name];
      if (!real) return;
      kept.push([object, name, real]);
      object[name] = function (...args) {
        if (refuse) throw new DOMException("this worker can read no Blob", "NotReadableError");
        // A read that the browser refuses reads nothing.
        const read = real.apply(this, args);
        report(size(this, args));
        return read;
      };
    };
    for (const name of ["arrayBuffer", "bytes", "text", "stream"]) wrap(Blob.prototype, name, (blob) => blob.size);
    for (const reader of [self.FileReader, self.FileReaderSync]) {
      for (const name of ["readAsArrayBuffer", "readAsBinaryString", "readAsDataURL", "readAsText"]) {
        wrap(reader && reader.prototype, name, (_reader, [blob]) => blob.size);
      }
    }
    return kept;
  }
  window.readBytes = 0;
  const counted = { Blob: window.Blob, Worker: window.Worker };
  counted.kept = instrument((size) => { window.readBytes += size; }, false);
  const prologue = `(${instrument})((size) => { self.readBytes = (self.readBytes || 0) + size; }, ${unreadable});
    const post = self.postMessage.bind(self);
    self.postMessage = (data, transfer) => post({ ...data, readBytes: self.readBytes || 0 }, transfer || []);\n`;
  window.Blob = class extends counted.Blob {
    constructor(parts, options) {
      super(options && options.type === "text/javascript" ? [prologue, ...parts] : parts, options);
    }
  };
  window.Worker = class extends counted.Worker {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", ({ data }) => { window.readBytes += (data && data.readBytes) || 0; });
    }
  };
  window.counted = counted;
}

// In the page: takes away what countReads() put in.
function uncount() {
  const { Blob, Worker, kept } = window.counted || {};
  if (!kept) return;
  for (const [object, name, real] of kept) object[name] = real;
  Object.assign(window, { Blob, Worker });
  delete window.counted;
}

// In the page: returns whether each choice of the game fits the menu's
// box, as wide as the menu would be for that choice alone.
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

// In the page: returns whether the result and the Save control are all
// within the viewport.
function outcomeInView() {
  return ["output", "a[download]"].every((selector) => {
    const box = document.querySelector(selector).getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  });
}

// The file itself: small, and forbidding itself the network.
test("the page is at most 150 KB", () => {
  assert.ok(statSync(pageFile).size <= 150 * 1024, `${statSync(pageFile).size} bytes`);
});
test("the page forbids itself every source but its own", () => {
  assert.match(readFileSync(pageFile, "utf8"), /<meta http-equiv="Content-Security-Policy" content="default-src 'none';/);
});

// WebKitWebDriver sets no viewport, so the cases of a phone's screen skip WebKit.
const sized = (engine) => ({ skip: engine === "webkit" && "WebKitWebDriver sets no viewport" });

const engines = allEngines.filter(([engine]) => !onlyEngine || engine === onlyEngine);
if (engines.length === 0) throw new Error(`no engine is named ${onlyEngine}: chromium, firefox or webkit`);

// A web server of the test's own on the loopback, which serves the page.
let server;
before(async () => { server = await servePage(pageFile); });
after(() => server?.close());

for (const origin of ["file", "http"]) {
  for (const [engine, open] of engines) {
    describe(`${engine}, from ${origin}`, () => {
      const name = `${engine}-${origin}`;
      let driver;
      // A page that has not answered a run within runLimit answers none
      // after it. So the engine's cases after it fail at once, saying so,
      // rather than each after a wait of its own.
      let unanswered = "";
      const engineCase = (title, ...rest) => {
        const body = rest.pop();
        test(title, rest[0] || {}, async (context) => {
          if (unanswered) throw new Error(unanswered);
          try {
            return await body(context);
          } catch (error) {
            if (/did not finish within/.test(String(error && error.message))) {
              unanswered = `the page did not answer a run within ${runLimit / 1000} s, so the cases after it do not ` +
                           `run: ${error.message}`;
            }
            throw error;
          }
        });
      };
      before(async () => {
        server.requests = [];
        driver = await open(origin === "file" ? pathToFileURL(pageFile).href : server.url,
                            { scratch: files, shots: workDir });
        await driver.screenshot(`${name}-start`);
      });
      after(async () => { await driver?.close().catch(() => {}); });

      // The menu offers each program by what a player knows: the game, and
      // the file that it gives.
      engineCase("the menu names each program's game and output", async () => {
        const offered = await driver.evaluate(() =>
          [...document.querySelectorAll("select option")].map((option) => [option.value, option.textContent]));
        assert.deepEqual(offered.map(([value]) => value), tools.map((t) => t.value));
        for (const [value, label] of offered) {
          const t = tools.find((tool) => tool.value === value);
          assert.ok(label.toLowerCase().includes(`${t.game} game`) && label.includes(t.out),
                    `the menu offers ${value} as '${label}', not by its game (${t.game}) and its output (${t.out})`);
        }
      });

      // First, while no file is chosen: a press asks for kivo.exe, and the
      // button stays there to press again.
      engineCase("Copy before a file is chosen asks for kivo.exe first", async () => {
        const state = await runOnce(driver, tools[0].value);
        await driver.screenshot(`${name}-no-file`);
        assert.deepEqual(state.lines, [["note", "Choose your game's kivo.exe first."]]);
        assert.equal(state.download, null);
        assert.equal(state.disabled, false, "the button was not given back");
        if (driver.collect) await driver.collect();
        assert.deepEqual(driver.errors, []);
      });

      for (const t of tools) {
        engineCase(`${t.value} prints its two lines and offers the block as ${t.out}`, async () => {
          await driver.choose(source("kivo.exe", t.end + 17));
          const state = await runOnce(driver, t.value);
          await driver.screenshot(`${name}-${t.value}-done`);
          sameLines(state.lines, t.complete);
          assert.equal(state.download, t.out);
          assert.ok(sameBytes(state, t), "the download is not the block");
        });
      }

      engineCase("a file one byte short prints one error and offers nothing", async () => {
        const t = tools[0];
        await driver.choose(source("kivo.exe", t.end - 1));
        const state = await runOnce(driver, t.value);
        await driver.screenshot(`${name}-short`);
        sameLines(state.lines, t.short);
        assert.equal(state.download, null);
      });

      engineCase("a file named KIVO.EXE is read", async () => {
        await driver.choose(source("KIVO.EXE", farthest.end));
        const state = await runOnce(driver, farthest.value);
        assert.equal(state.download, farthest.out);
        assert.ok(sameBytes(state, farthest), "the download is not the block");
      });

      // The page cancels each event of a drop, or the browser would open the
      // file, or download it, and leave the page.
      engineCase("a dropped file is read, and the browser does not take it", async () => {
        const t = tools[0];
        const taken = await driver.drop("kivo.exe", Buffer.from(pattern(t.end, 7)).toString("base64"));
        assert.deepEqual(taken, [], "the page left these events of the drop to the browser");
        const state = await runOnce(driver, t.value);
        await driver.screenshot(`${name}-dropped`);
        assert.equal(state.download, t.out);
        assert.ok(sameBytes(state, t, 7), "the download is not the block");
      });

      // Ten runs in a row, without reloading, taking each program in turn,
      // and a failure every third run: each shows its own outcome alone.
      engineCase("ten runs without reloading each show their own outcome", async () => {
        for (let i = 0; i < 10; ++i) {
          const t = tools[i % tools.length];
          const size = i % 3 === 2 ? t.offset : t.end;
          await driver.choose(source("kivo.exe", size));
          const state = await runOnce(driver, t.value);
          if (size === t.offset) {
            assert.equal(state.download, null, `run ${i}`);
            sameLines(state.lines, t.short, `run ${i}: `);
          } else {
            assert.equal(state.download, t.out, `run ${i}`);
            sameLines(state.lines, t.complete, `run ${i}: `);
            assert.ok(sameBytes(state, t), `run ${i}: the download is not the block`);
          }
        }
      });

      // A file of 1 GiB gives the block as a small one does: the run reads
      // the block where it lies and no more, in a worker, so the memory
      // stays bounded. Fifteen runs of each, taken in turn, with the
      // browser's memory sampled as they run: enough that a page that kept
      // each run's worker, some 3 MB, would take more than the bound. How long they take, and the longest
      // that they hold the page's thread, are the benchmark's figures
      // (bench/page.mjs), not a case's.
      const big = { runs: 0, grew: 0, start: 0, right: true };
      engineCase("a file of 1 GiB gives the block", async () => {
        const t = tools[0];
        const small = source("kivo.exe", farthest.end + 17);
        const huge = bigSource(farthest.end);
        await driver.pick(t.value);
        await driver.choose(small);
        await driver.evaluate(pressDuring, "");
        const memory = sampleMemory(driver.pid);
        big.start = memory.start;
        try {
          for (let i = 0; i < 15; ++i) {
            for (const path of [small, huge]) {
              await driver.choose(path);
              await driver.evaluate(pressDuring, "");
              big.runs += 1;
              const state = await driver.state();
              big.right &&= state.download === t.out && sameBytes(state, t);
            }
          }
        } finally {
          big.grew = memory.stop();
        }
        assert.ok(big.right, "a run did not give the block");
      });
      // The case below judges the runs of the one above, all thirty.
      engineCase("a file of 1 GiB takes at most 64 MB more memory", () => {
        assert.equal(big.runs, 30, "the runs of 1 GiB and of a small file did not all run");
        // A browser's processes take far more than this, so a meter that
        // reads less is reading something else.
        assert.ok(big.start >= 32 * 1024 * 1024,
                  `the meter reads ${(big.start / 1024 / 1024).toFixed(1)} MB for the browser's processes`);
        assert.ok(big.grew <= 64 * 1024 * 1024,
                  `the runs took ${(big.grew / 1024 / 1024).toFixed(1)} MB more memory, more than 64 MB`);
      });

      // What a run reads of the chosen file, as the page and its worker
      // read it, counted in the page: at least the block, and no more than
      // the farthest that any program reads, however large the file. The
      // worker may be unable to read the file, as WebKitGTK's worker of a
      // page opened from disk is, and the page then hands it those bytes.
      for (const unreadable of [false, true]) {
        engineCase(`a run of a file of 1 GiB reads at most ${farthest.end} bytes of it` +
             (unreadable ? ", where the worker can read no file" : ""), async () => {
          const t = tools[0];
          await driver.pick(t.value);
          await driver.choose(bigSource(farthest.end));
          await driver.evaluate(countReads, unreadable);
          try {
            await driver.evaluate(pressDuring, "");
            const read = await driver.evaluate(() => window.readBytes);
            const state = await driver.state();
            assert.ok(state.download === t.out && sameBytes(state, t), "the run did not give the block");
            assert.ok(read >= t.length, `the page counted ${read} bytes read, fewer than the block that it gave`);
            assert.ok(read <= farthest.end, `the run read ${read} bytes of the file, more than the ${farthest.end} ` +
                      "that any program reads");
          } finally {
            await driver.evaluate(uncount);
          }
        });
      }

      // As a run goes, it says so, and nothing of the run before stays. A
      // second press, another game or another file changes nothing of it.
      for (const during of ["press", "game", "file"]) {
        engineCase(`with a ${during} during a run, it is one run of the game and file of the press`, async () => {
          const t = tools[0];
          await driver.pick(t.value);
          await driver.choose(bigSource(farthest.end));
          const run = await driver.evaluate(pressDuring, during);
          const state = await driver.state();
          assert.ok(run.busy && run.disabled && run.saves === 0 && /Copying/.test(run.said),
                    `the run did not say that it was copying, with the button off and no Save control: ${JSON.stringify(run)}`);
          assert.equal(run.savesAfter, 1);
          assert.equal(state.download, t.out);
          assert.ok(sameBytes(state, t), "the download is not the block");
          sameLines(state.lines, t.complete);
        });
      }

      engineCase("a dropped file is the one the page names", async () => {
        const t = tools[0];
        await driver.choose(source("kivo.exe", t.end));
        await driver.drop("dropped.bin", Buffer.from(pattern(t.end, 7)).toString("base64"));
        const named = await driver.evaluate(() => [document.querySelector("input[type=file]").files[0]?.name,
                                                   document.getElementById("chosen").textContent]);
        assert.deepEqual(named, ["dropped.bin", "Chosen: dropped.bin"]);
      });

      // After a failure, the hint stands beside the program's line, not in
      // it. It names another game only if that game's kivo.exe may be too
      // short for the program: if its block ends before this one's does.
      for (const t of tools) {
        engineCase(`after ${t.value} fails, the hint names only games whose kivo.exe can be too short`, async () => {
          await driver.pick(t.value);
          await driver.choose(source("kivo.exe", t.offset));
          await driver.evaluate(pressDuring, "");
          const state = await driver.state();
          const hint = await driver.evaluate(() => document.getElementById("next").textContent);
          sameLines(state.lines, t.short);
          assert.match(hint, new RegExp(`the ${t.game} game's own kivo.exe`));
          for (const other of tools.filter((o) => o !== t)) {
            assert.equal(hint.includes(`the ${other.game} game's`), other.end < t.end,
                         `the hint for ${t.value} ${other.end < t.end ? "does not name" : "names"} the ${other.game} game: ${hint}`);
          }
        });
      }

      // The narrowest phone: every choice fits its box, and a run's
      // outcome and its Save control come into view.
      engineCase("at 320 px every choice fits the menu", sized(engine), async () => {
        await driver.viewport(320, 568, true);
        // A phone lays a page out at its own width only if the page asks.
        const width = await driver.evaluate(() => window.innerWidth);
        assert.equal(width, 320, `on a phone 320 px wide, the page is laid out ${width} px wide`);
        assert.ok(await driver.evaluate(choicesFit));
      });
      engineCase("at 320x568 the result and Save control are in view", sized(engine), async () => {
        await driver.pick(tools[0].value);
        await driver.choose(source("kivo.exe", tools[0].end));
        await driver.evaluate(pressDuring, "");
        await driver.screenshot(`${name}-320`);
        assert.ok(await driver.evaluate(outcomeInView));
        await driver.viewport(390, 844);
      });

      // axe-core, in Chromium, in each state of the page, light and dark.
      for (const scheme of engine === "chromium" ? ["light", "dark"] : []) {
        for (const state of ["start", "done", "failed"]) {
          engineCase(`axe-core finds nothing in the ${scheme} ${state} page`, async () => {
            const t = tools[0];
            const found = await driver.audit(scheme, async () => {
              if (state === "start") return driver.reload();
              await driver.pick(t.value);
              await driver.choose(source("kivo.exe", state === "done" ? t.end : t.offset));
              await driver.evaluate(pressDuring, "");
            });
            if (scheme === "dark") await driver.screenshot(`${name}-dark-${state}`);
            assert.deepEqual(found, []);
          });
        }
      }

      // At 200 % zoom a phone's 390 pixels are 195 for the page.
      engineCase("readable at 200 % zoom on a phone", sized(engine), async () => {
        assert.ok(await driver.fits(195));
        await driver.screenshot(`${name}-zoom-200`);
      });

      engineCase("no error in the page's console", async () => {
        if (driver.collect) await driver.collect();
        assert.deepEqual(driver.errors, []);
      });
      engineCase("no request leaves the page", async () => {
        if (driver.collect) await driver.collect();
        assert.deepEqual(driver.requests, []);
      });
      if (origin === "http") {
        engineCase("the web server is asked for the page alone", () => {
          assert.deepEqual([...new Set(server.requests)], ["/" + basename(pageFile)]);
        });
      }

      // Last, since a broken worker leaves its error in the console: a
      // failure of the page itself, a worker that cannot start or one that
      // throws, says that the page could not run the tool, and nothing of
      // the player's file. The button is given back.
      for (const how of ["start", "throw"]) {
        engineCase(`a worker that ${how === "start" ? "cannot start" : "throws"} is the page's failure`, async () => {
          const t = tools[0];
          await driver.pick(t.value);
          await driver.choose(source("kivo.exe", t.end));
          await driver.evaluate(breakWorker, how);
          try {
            await driver.evaluate(pressDuring, "");
            const state = await driver.state();
            const next = await driver.evaluate(() => document.getElementById("next").textContent);
            await driver.screenshot(`${name}-worker-${how}`);
            assert.equal(state.lines.length, 1, JSON.stringify(state.lines));
            const [stream, text] = state.lines[0];
            assert.equal(stream, "note");
            assert.match(text, /^The page could not run the tool: /);
            assert.doesNotMatch(text, /kivo\.exe|short|game/i);
            for (const [, line] of [...t.short, ...t.complete]) assert.ok(!text.includes(line), text);
            assert.equal(next, "", "a hint stands beside the page's failure");
            assert.equal(state.download, null);
            assert.equal(state.disabled, false, "the button was not given back");
          } finally {
            await driver.evaluate(mendWorker);
          }
        });
      }
    });
  }
}
