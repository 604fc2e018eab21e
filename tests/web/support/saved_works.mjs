// Saved works as the page writes them (saved_work.mjs's work_text), for the
// tests of what reads them: records of predictions whose values are the
// program's, worked out here in its 32-bit arithmetic, apart from the page's.
import { work_text } from '../../../src/web/saved_work.mjs';

const twice = (value) => (2 * value) | 0;

// What the program prints for B = `b` and K = `k`: [first, second].
export function printed(b, k) {
  return [Math.imul(twice(b), k), (twice(b) + Math.imul((k - 1) | 0, twice(twice(b)))) | 0];
}

// A record of a cycle of run `run`: `results`, the predictions of the two
// instructions (a whole number, or null for none), and `reads`, each
// [instruction, call, predicted], as the page keeps them, each prediction a
// BigInt, each value what the program printed or c read.
export function record(run, cycle, b, k, results = [], reads = []) {
  const values = printed(b, k);
  return {
    run, cycle, b, k,
    results: results.flatMap((predicted, instruction) => (predicted === null ? []
      : [{ instruction, predicted: BigInt(predicted), value: values[instruction] }])),
    reads: reads.map(([instruction, call, predicted]) => ({
      instruction, call, predicted: BigInt(predicted), value: call === 0 ? b : twice(b),
    })),
  };
}

// The day the tests' works are saved: 18 December 2026, 9:41:07, local time.
export const saved_day = new Date(2026, 11, 18, 9, 41, 7);

// The text of a saved work: `name` as typed, `records`, and a transcript.
export function saved_text({ name = '', records = [], cycles = records.length,
                             transcript = 'Inserisci il valore...\n', saved_at = saved_day,
                             version = '1.0.0' } = {}) {
  return work_text({ name, saved_at, version, cycles, records, transcript });
}

// A student's work of one cycle of 1 and 4 with the results predicted as
// `first` and `second`.
export function one_cycle(name, first, second) {
  return saved_text({ name, records: [record(1, 1, 1, 4, [first, second])] });
}
