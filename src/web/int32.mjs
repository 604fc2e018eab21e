// The program's arithmetic: every value is an int, 32 bits in two's
// complement, and every sum, difference, product and doubling is taken
// modulo 2^32. The page computes in it whatever it works out itself (the
// wrong ideas of a prediction, the what-ifs, the values a workbook's
// formulas carry), and in whole numbers beside it (BigInt), to say what a
// value would have been had it not wrapped around. Pure.

export const int32_min = -2147483648;
export const int32_max = 2147483647;

// `exact`, a whole number (a BigInt or a Number), brought into 32 bits as
// the program's arithmetic brings it: the int congruent to it modulo 2^32.
export function wrap(exact) {
  return Number(BigInt.asIntN(32, BigInt(exact)));
}

// Whether `value`, a whole number (a BigInt or a Number), is an int.
export function fits(value) {
  return BigInt(value) === BigInt(wrap(value));
}

// The operations on ints, as the program makes them.
export const add = (a, b) => (a + b) | 0;
export const subtract = (a, b) => (a - b) | 0;
export const multiply = (a, b) => Math.imul(a, b);
export const twice = (a) => (2 * a) | 0; // what c writes back

// The two instructions, from what their calls of c returned: the first,
// r × K; the second, r1 + (K − 1) × r2.
export const first_instruction = (r, k) => multiply(r, k);
export const second_instruction = (r1, k, r2) => add(r1, multiply(subtract(k, 1), r2));

// The same in whole numbers, BigInt in and out: what the program would
// compute were nothing ever reduced.
export const exact = Object.freeze({
  twice: (a) => 2n * a,
  first_instruction: (r, k) => r * k,
  second_instruction: (r1, k, r2) => r1 + (k - 1n) * r2,
});

// An operation `op` ('+', '-' or '×') on the ints `left` and `right`:
// { op, left, right, exact, value, wrapped }, `exact` its value in whole
// numbers (a BigInt), `value` the int the program gets, `wrapped` when the
// two differ.
export function operation(op, left, right) {
  const [a, b] = [BigInt(left), BigInt(right)];
  const whole = op === '+' ? a + b : op === '-' ? a - b : a * b;
  const value = wrap(whole);
  return { op, left, right, exact: whole, value, wrapped: BigInt(value) !== whole };
}
