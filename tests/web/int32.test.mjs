// int32.mjs: the program's 32-bit arithmetic, against a reference that
// reduces the exact value by hand, over values at the edges of the range.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { add, exact, first_instruction, fits, int32_max, int32_min, multiply, operation,
         second_instruction, subtract, twice, wrap } from '../../src/web/int32.mjs';

// The int congruent to `x` (a BigInt) modulo 2^32, the long way.
function reference(x) {
  let r = ((x % 4294967296n) + 4294967296n) % 4294967296n;
  if (r >= 2147483648n)
    r -= 4294967296n;
  return Number(r);
}

const edges = [0, 1, -1, 2, -2, 3, 4, -5, 46341, -46341, 65535, 65536, -65536, 1073741823,
               1073741824, -1073741824, -1073741825, 2147483646, int32_max, int32_min,
               int32_min + 1];

describe('the program\'s arithmetic', () => {
  it('wraps a whole number as the program does, BigInt or Number', () => {
    const cases = [
      // exact -> the int
      [0n, 0], [2147483647n, 2147483647], [2147483648n, -2147483648], [-2147483649n, 2147483647],
      [4294967296n, 0], [6442450944n, -2147483648], [-6442450944n, -2147483648],
      [10737418240n, -2147483648], [18446744073709551615n, -1], [-4294967297n, -1],
    ];
    for (const [whole, value] of cases) {
      assert.equal(wrap(whole), value, `${whole}`);
      assert.equal(fits(whole), BigInt(value) === whole, `${whole} fits`);
      if (Number.isSafeInteger(Number(whole)))
        assert.equal(wrap(Number(whole)), value, `${whole} as a Number`);
    }
    assert.ok(Object.is(wrap(-4294967296n), 0), 'no −0');
  });

  it('adds, subtracts, multiplies and doubles in 32 bits, with no −0', () => {
    for (const a of edges) {
      assert.equal(twice(a), reference(2n * BigInt(a)), `twice ${a}`);
      for (const b of edges) {
        const [x, y] = [BigInt(a), BigInt(b)];
        assert.equal(add(a, b), reference(x + y), `${a} + ${b}`);
        assert.equal(subtract(a, b), reference(x - y), `${a} - ${b}`);
        assert.equal(multiply(a, b), reference(x * y), `${a} × ${b}`);
        assert.ok(!Object.is(multiply(a, b), -0), `${a} × ${b} is −0`);
      }
    }
  });

  it('evaluates the two instructions, wrapped and exact', () => {
    const cases = [
      // B, K -> first, second; exactly
      [1, 4, 8, 14, 8n, 14n],
      [-5, 2, -20, -30, -20n, -30n],
      [3, 0, 0, -6, 0n, -6n],
      [1073741824, 2, 0, -2147483648, 4294967296n, 6442450944n],
      [1073741824, 3, -2147483648, -2147483648, 6442450944n, 10737418240n],
      [int32_max, int32_max, 2, 6, 9223372028264841218n, 18446744052234715142n],
      [int32_min, -1, 0, 0, 4294967296n, 12884901888n],
    ];
    for (const [b, k, first, second, first_exact, second_exact] of cases) {
      const [r, r2] = [twice(b), twice(twice(b))];
      assert.deepEqual([first_instruction(r, k), second_instruction(r, k, r2)],
                       [first, second], `${b} ${k}`);
      const [xb, xk] = [BigInt(b), BigInt(k)];
      const [xr, xr2] = [exact.twice(xb), exact.twice(exact.twice(xb))];
      assert.deepEqual([exact.first_instruction(xr, xk), exact.second_instruction(xr, xk, xr2)],
                       [first_exact, second_exact], `${b} ${k} exactly`);
      assert.deepEqual([wrap(first_exact), wrap(second_exact)], [first, second]);
    }
  });

  it('tells an operation\'s exact value, and whether it wrapped', () => {
    const cases = [
      // op, left, right -> exact, value, wrapped
      ['+', 2, 12, 14n, 14, false],
      ['+', int32_max, 1, 2147483648n, int32_min, true],
      ['-', int32_min, 1, -2147483649n, int32_max, true],
      ['-', 4, 1, 3n, 3, false],
      ['×', -2147483648, 2, -4294967296n, 0, true],
      ['×', 65536, 32768, 2147483648n, int32_min, true],
      ['×', -3, 5, -15n, -15, false],
    ];
    for (const [op, left, right, whole, value, wrapped] of cases)
      assert.deepEqual(operation(op, left, right), { op, left, right, exact: whole, value, wrapped },
                       `${left} ${op} ${right}`);
  });
});
