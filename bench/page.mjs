// Usage: node bench/page.mjs PAGE.html [ROUNDS [SIZE]]
//
// Times the web page in each browser that the page's test drives
// (tests/web/drivers.mjs), opened from disk: from the press of the button
// to the result, for a small kivo.exe and for a sparse one of SIZE bytes
// (default 1 GiB), taken in turn, ROUNDS of each (default 10). It says the
// size of each file that it timed, as the files are on disk, which
// `bench/run --check` holds to what it asked. It prints, for each engine, the
// median of each, their ratio, the longest that the page's own thread was
// held meanwhile (a timer that ticks every 5 ms sees it), and the most
// memory that the browser's processes took more as the runs went, sampled
// through them. Every run must give the first program's block, or its
// time means nothing. Needs what the page's test needs: `npm ci` in
// tests/web, and the browsers.

import { spawnSync } from "node:child_process";
import { closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, rmSync, statSync, writeSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { engines, pressDuring, sampleMemory } from "../tests/web/drivers.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const [pageArgument, roundsArgument = "10", sizeArgument = String(1024 * 1024 * 1024)] = process.argv.slice(2);
if (!pageArgument) throw new Error("usage: node bench/page.mjs PAGE.html [ROUNDS [SIZE]]");
const page = pathToFileURL(resolve(pageArgument)).href;
const rounds = Number(roundsArgument), bigSize = Number(sizeArgument);

// The programs of tools/tools.tsv, from the tables' one reader.
const table = spawnSync("cmake", ["-P", join(root, "cmake", "table.cmake"), join(root, "tools", "tools.tsv"),
                                  "name", "output", "offset", "length"], { encoding: "utf8" });
if (table.status !== 0) throw new Error(`cmake/table.cmake failed: ${table.stderr}`);
const programs = table.stdout.trim().split("\n").map((line) => {
  const [name, output, offset, length] = line.split("\t");
  return { name, output, offset: Number(offset), length: Number(length) };
});
const first = programs[0];
const farthest = Math.max(...programs.map((p) => p.offset + p.length));

const work = mkdtempSync(join(tmpdir(), "kivo-bench-page-"));
const head = randomBytes(farthest + 17);
const block = head.subarray(first.offset, first.offset + first.length);
// A small kivo.exe, and a sparse one of SIZE bytes that begins with the
// same bytes and costs the disk nothing.
for (const [folder, size] of [["small", head.length], ["big", bigSize]]) {
  mkdirSync(join(work, folder));
  const fd = openSync(join(work, folder, "kivo.exe"), "w");
  writeSync(fd, head);
  ftruncateSync(fd, size);
  closeSync(fd);
}

// The size of each file, as it is on disk.
const sizes = { small: statSync(join(work, "small", "kivo.exe")).size, big: statSync(join(work, "big", "kivo.exe")).size };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const rows = [];
try {
  for (const [engine, open] of engines) {
    const driver = await open(page, { scratch: work, shots: work });
    try {
      await driver.pick(first.name);
      await driver.choose(join(work, "small", "kivo.exe"));
      await driver.evaluate(pressDuring, "");
      const memory = sampleMemory(driver.pid);
      const times = { small: [], big: [] };
      let longest = 0, grew = 0;
      try {
        for (let i = 0; i < rounds; ++i) {
          for (const size of ["small", "big"]) {
            await driver.choose(join(work, size, "kivo.exe"));
            const run = await driver.evaluate(pressDuring, "");
            const state = await driver.state();
            if (state.download !== first.output || !Buffer.from(state.bytes ?? "", "base64").equals(block)) {
              throw new Error(`${engine}: a run of the ${size} file did not give the block`);
            }
            times[size].push(run.elapsed);
            longest = Math.max(longest, run.longest);
          }
        }
      } finally {
        grew = memory.stop();
      }
      rows.push({ engine, small: median(times.small), big: median(times.big), longest,
                  grew: `${(grew / 1024 / 1024).toFixed(1)} MB` });
    } finally {
      await driver.close();
    }
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}

const timed = Object.fromEntries(["small", "big"].map((folder) => [folder, sizes[folder]]));
console.log(`${rounds} runs of each file, of ${timed.small} and ${timed.big} bytes, from the press to the result\n`);
console.log("| engine | small file | large file | ratio | page's thread held at most | more memory |");
console.log("|---|---:|---:|---:|---:|---:|");
for (const r of rows) {
  console.log(`| ${r.engine} | ${r.small.toFixed(1)} ms | ${r.big.toFixed(1)} ms | ${(r.big / r.small).toFixed(2)} ` +
              `| ${r.longest.toFixed(1)} ms | ${r.grew} |`);
}
