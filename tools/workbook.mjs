// Writes the workbook (src/web/workbook.mjs, the page's own code) to a file:
// "Confronto" with B and K, "Cicli" with the cycles of the file CYCLES, one
// a line: B, K and the two results the program printed for them, separated
// by blanks (none without it), and the last of them on a sheet of its own.
// CYCLES is a file, not standard input, which Node cannot read when a pipe
// is left in non-blocking mode. The parts are deflated by Node's
// CompressionStream, over zlib. Its dates, and its ZIP's, are
// SOURCE_DATE_EPOCH when set, else 1980-01-01 00:00:00 UTC: the same input
// gives the same bytes.
//
// Usage: node tools/workbook.mjs OUTPUT.xlsx B K [CYCLES]
import { readFileSync, writeFileSync } from 'node:fs';
import process from 'node:process';

process.env.TZ = 'UTC'; // the ZIP's times are local times: UTC's, wherever it runs

const { make_workbook } = await import('../src/web/workbook.mjs');

const [output, b, k, cycles_file, ...rest] = process.argv.slice(2);
const whole = (text) => /^[+-]?[0-9]+$/.test(text ?? '') && Number(text) === (Number(text) | 0);
if (output === undefined || !whole(b) || !whole(k) || rest.length !== 0) {
  process.stderr.write('usage: node tools/workbook.mjs OUTPUT.xlsx B K [CYCLES]\n' +
                       '  B, K: whole numbers of 32 bits; CYCLES: lines of B K FIRST SECOND\n');
  process.exit(2);
}

const text = cycles_file === undefined ? '' : readFileSync(cycles_file, 'utf8');
const cycles = text.split('\n').filter((line) => line.trim() !== '')
  .map((line, i) => {
    const fields = line.trim().split(/\s+/);
    if (fields.length !== 4 || !fields.every(whole)) {
      process.stderr.write(`tools/workbook.mjs: line ${i + 1} is not B K FIRST SECOND: ${line}\n`);
      process.exit(1);
    }
    const [cb, ck, first, second] = fields.map(Number);
    return { number: i + 1, b: cb, k: ck, results: [first, second] };
  });

const epoch = process.env.SOURCE_DATE_EPOCH;
const date = new Date(epoch === undefined || epoch === '' ? Date.UTC(1980, 0, 1)
  : Number(epoch) * 1000);
writeFileSync(output, await make_workbook({ b: Number(b), k: Number(k), cycles, date }));
