// A fuzz of what the class summary reads (class_files.mjs, zip_read.mjs,
// saved_work.mjs's read_work): random bytes, and the seeds of corpus/ and
// ../fixtures/class/ mutated (bits flipped, fields of ZIP headers set to
// edge values, bytes inserted, removed, repeated, spliced from another
// seed, texts cut and their numbers changed), each read as a chosen file.
// Each input must give an answer for the file, a work or a reason, without
// an exception escaping, within a deadline, and with memory bounded
// whatever the input declares. An input that fails is written to
// build/fuzz/web-crash-HASH and belongs in corpus/regressions/, which the
// Node tests replay (class_files.test.mjs).
//
// The inputs are read in a worker, which the main thread stops, keeping the
// input, if an input takes longer than the deadline, even in a loop that
// never yields.
//
// Usage: node tests/web/fuzz/class_files.mjs [SECONDS [SEED]]  (tools/fuzz runs it)
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';
import { isMainThread, parentPort, Worker, workerData } from 'node:worker_threads';

import { read_chosen } from '../../../src/web/class_files.mjs';
import { read_work } from '../../../src/web/saved_work.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// The most an input may take to read, however it lies: far more than any
// takes (a few milliseconds), far less than a hang.
export const deadline_ms = 10_000;
// The most memory (the JavaScript heap and array buffers) may grow by while
// an input is read: an input is at most a few hundred KB, and an entry read
// at most 4 MB, whatever sizes an input declares.
export const memory_bound = 96 * 1024 * 1024;

// The seeds: the corpus's files, its regressions, and the tests' archives.
export function seeds() {
  const folders = [join(here, 'corpus'), join(here, 'corpus/regressions'),
                   join(here, '../fixtures/class')];
  return folders.filter((folder) => existsSync(folder))
    .flatMap((folder) => readdirSync(folder, { withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => ({ name: entry.name,
                       bytes: new Uint8Array(readFileSync(join(folder, entry.name))) })));
}

const memory = () => {
  const { heapUsed, arrayBuffers } = process.memoryUsage();
  return heapUsed + arrayBuffers;
};

// Reads `bytes` as a chosen file, and as text: null if all is well, else
// what went wrong.
export async function check(bytes) {
  const start = memory();
  let peak = start;
  const sampler = setInterval(() => { peak = Math.max(peak, memory()); }, 5);
  let timer;
  try {
    const answer = await Promise.race([
      read_chosen([{ name: 'input', bytes }]),
      new Promise((resolve) => { timer = setTimeout(() => resolve('deadline'), deadline_ms); }),
    ]);
    if (answer === 'deadline')
      return `no answer after ${deadline_ms} ms`;
    const { works, unread, skipped } = answer;
    if (works.length + unread.length === 0 || !Number.isInteger(skipped))
      return 'nothing said of the file';
    if (unread.some(({ reason }) => typeof reason !== 'string' || reason === ''))
      return 'a file refused without a reason';
    const text = new TextDecoder().decode(bytes);
    const read = read_work(text);
    if ((read.work === undefined) === (read.error === undefined))
      return 'read_work gave neither a work nor a reason';
  } catch (error) {
    return `an exception: ${error?.stack ?? error}`;
  } finally {
    clearTimeout(timer);
    clearInterval(sampler);
  }
  peak = Math.max(peak, memory());
  return peak - start > memory_bound ? `memory grew by ${peak - start} bytes` : null;
}

// ---- Mutations, from a generator of numbers that a seed makes again

function generator(seed) {
  let state = seed >>> 0 || 1;
  const next = () => { // xorshift32
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 2 ** 32;
  };
  return { below: (n) => Math.floor(next() * n), chance: (p) => next() < p };
}

// Edge values for 16- and 32-bit fields.
const edges = [0, 1, 0x7f, 0x80, 0xff, 0xffff, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffffe,
               50 * 1024 * 1024, 4 * 1024 * 1024 + 1, 5001];

function mutated(bytes, others, random) {
  let out = Uint8Array.from(bytes);
  for (let n = 1 + random.below(4); n > 0; --n) {
    const at = random.below(out.length + 1);
    switch (random.below(9)) {
      case 0: // a bit flipped
        if (out.length > 0)
          out[Math.min(at, out.length - 1)] ^= 1 << random.below(8);
        break;
      case 1: { // a field set to an edge value, at a ZIP signature's field or anywhere
        const signature = out.findIndex((b, i) => b === 0x50 && out[i + 1] === 0x4b &&
                                                  i >= at);
        const field = (signature < 0 ? at : signature) + 2 * random.below(24);
        const value = edges[random.below(edges.length)];
        for (let i = 0; i < 4 && field + i < out.length; ++i)
          out[field + i] = (value >>> (8 * i)) & 0xff;
        break;
      }
      case 2: // bytes removed
        out = Uint8Array.from([...out.subarray(0, at), ...out.subarray(at + random.below(64))]);
        break;
      case 3: { // random bytes inserted
        const added = Array.from({ length: 1 + random.below(16) }, () => random.below(256));
        out = Uint8Array.from([...out.subarray(0, at), ...added, ...out.subarray(at)]);
        break;
      }
      case 4: { // a piece repeated
        const piece = out.subarray(at, at + random.below(256));
        out = Uint8Array.from([...out.subarray(0, at), ...piece, ...piece, ...out.subarray(at)]);
        break;
      }
      case 5: { // spliced with another seed
        const other = others[random.below(others.length)].bytes;
        out = Uint8Array.from([...out.subarray(0, at),
                               ...other.subarray(random.below(other.length))]);
        break;
      }
      case 6: // cut
        out = out.subarray(0, at);
        break;
      case 7: { // a digit of a text changed, or a line end
        const digits = [];
        out.forEach((b, i) => { if ((b >= 0x30 && b <= 0x39) || b === 0x0a) digits.push(i); });
        if (digits.length > 0)
          out[digits[random.below(digits.length)]] = '0123456789-\n\r '
            .charCodeAt(random.below(14));
        break;
      }
      default: // a byte set
        if (out.length > 0)
          out[Math.min(at, out.length - 1)] = edges[random.below(5)];
    }
  }
  return out;
}

// The fuzz itself, in a worker: it tells the main thread each input before
// it reads it, and what came of it at the end.
async function fuzz({ seconds, seed }) {
  const random = generator(seed);
  const corpus = seeds();
  const stop = Date.now() + seconds * 1000;
  const outcomes = new Map();
  let peak = 0;
  const base = memory();
  for (let i = 0; Date.now() < stop; ++i) {
    const bytes = i < corpus.length ? corpus[i].bytes
      : random.chance(0.05) ? Uint8Array.from({ length: random.below(2048) },
                                              () => random.below(256))
        : mutated(corpus[random.below(corpus.length)].bytes, corpus, random);
    parentPort.postMessage({ input: bytes });
    const failure = await check(bytes);
    if (failure !== null) {
      parentPort.postMessage({ failure });
      return;
    }
    peak = Math.max(peak, memory() - base);
    const { works, unread } = await read_chosen([{ name: 'input', bytes }]);
    const outcome = works.length > 0 ? 'read as a work' : unread[0].reason.replace(/\d+/g, 'N');
    outcomes.set(outcome, (outcomes.get(outcome) ?? 0) + 1);
  }
  parentPort.postMessage({ done: { outcomes: [...outcomes], peak } });
}

// Runs the fuzz in a worker, which is stopped, and the input it was
// reading kept, if it gives no sign for `deadline_ms`: a loop that never
// ends holds the worker's thread, not this one.
async function main() {
  const seconds = Number(process.argv[2] ?? 60);
  const seed = Number(process.argv[3] ?? Date.now() % 2 ** 31);
  console.log(`== the class summary's readers for ${seconds}s (seed ${seed})`);
  const worker = new Worker(fileURLToPath(import.meta.url), { workerData: { seconds, seed } });
  let input = null;
  let runs = 0;
  let watchdog;
  const failed = (failure) => {
    const folder = join(here, '../../../build/fuzz');
    mkdirSync(folder, { recursive: true });
    const file = join(folder, `web-crash-${createHash('sha1').update(input).digest('hex')}`);
    writeFileSync(file, input);
    console.log(`FAILED after ${runs} inputs: ${failure}\nthe input: ${file}`);
    process.exitCode = 1;
  };
  const watch = () => {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => {
      failed(`no answer after ${deadline_ms} ms`);
      worker.terminate();
    }, deadline_ms);
  };
  watch();
  await new Promise((resolve) => {
    worker.on('message', (message) => {
      if (message.input !== undefined) {
        input = message.input;
        ++runs;
        watch();
      } else if (message.failure !== undefined) {
        failed(message.failure);
      } else {
        const { outcomes, peak } = message.done;
        console.log(`Done ${runs} inputs in ${seconds}s; memory at most ` +
                    `${(peak / 1048576).toFixed(1)} MiB over the start; what they gave:`);
        for (const [outcome, count] of outcomes.sort((a, b) => b[1] - a[1]))
          console.log(`  ${String(count).padStart(7)}  ${outcome}`);
      }
    });
    worker.on('error', (error) => {
      failed(`an exception: ${error?.stack ?? error}`);
      resolve();
    });
    worker.on('exit', resolve);
  });
  clearTimeout(watchdog);
}

if (isMainThread && process.argv[1] === fileURLToPath(import.meta.url))
  await main();
else if (!isMainThread)
  await fuzz(workerData);
