// Decompression of raw DEFLATE data (RFC 1951), in which the page carries
// the program: a third of its size in base64. Small rather than fast: the
// program is some 20 KiB.

// The lengths and distances of a match: for each code, its base and the
// count of extra bits read after it.
function bases(first, extra_bits, count) {
  const base = [];
  const extra = [];
  for (let code = 0, value = first; code < count; ++code) {
    base.push(value);
    extra.push(extra_bits(code));
    value += 1 << extra_bits(code);
  }
  return { base, extra };
}
const lengths = bases(3, (code) => (code < 8 || code === 28 ? 0 : (code >> 2) - 1), 29);
lengths.base[28] = 258;
const distances = bases(1, (code) => (code < 4 ? 0 : (code >> 1) - 1), 30);

// The order in which a block gives the lengths of its code-length code.
const length_order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

// A canonical Huffman code from the bit length of each symbol (0: unused):
// how many codes each length has, and the symbols in the order of their
// codes.
function huffman(bit_lengths) {
  const counts = new Uint16Array(16);
  for (const length of bit_lengths)
    ++counts[length];
  counts[0] = 0;
  const offsets = new Uint16Array(16);
  for (let length = 1; length < 16; ++length)
    offsets[length] = offsets[length - 1] + counts[length - 1];
  const symbols = new Uint16Array(bit_lengths.length);
  bit_lengths.forEach((length, symbol) => {
    if (length !== 0)
      symbols[offsets[length]++] = symbol;
  });
  return { counts, symbols };
}

const fixed_literals = huffman(Array.from({ length: 288 },
                                          (_, i) => (i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8)));
const fixed_distances = huffman(Array(30).fill(5));

// Decompresses `data`, a Uint8Array of raw DEFLATE data. Throws on data that
// is not valid DEFLATE, or that ends early.
export function inflate(data) {
  let out = new Uint8Array(data.length * 4);
  let size = 0;
  let at = 0; // the next byte of `data`
  let held = 0; // bits read from `data`, not yet used
  let held_count = 0;

  const bits = (count) => {
    while (held_count < count) {
      if (at === data.length)
        throw new Error('the compressed program ends early');
      held |= data[at++] << held_count;
      held_count += 8;
    }
    const value = held & ((1 << count) - 1);
    held >>>= count;
    held_count -= count;
    return value;
  };

  // The next symbol of `code`, read a bit at a time: codes of one length
  // are consecutive numbers, after those of the lengths before.
  const symbol = ({ counts, symbols }) => {
    let code = 0;
    let first = 0;
    let index = 0;
    for (let length = 1; length < 16; ++length) {
      code |= bits(1);
      const count = counts[length];
      if (code - first < count)
        return symbols[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw new Error('the compressed program holds a code that does not exist');
  };

  const put = (byte) => {
    if (size === out.length) {
      const bigger = new Uint8Array(out.length * 2);
      bigger.set(out);
      out = bigger;
    }
    out[size++] = byte;
  };

  // The two codes of a block with codes of its own.
  const dynamic_codes = () => {
    const literal_count = bits(5) + 257;
    const distance_count = bits(5) + 1;
    const length_count = bits(4) + 4;
    const length_lengths = Array(19).fill(0);
    for (let i = 0; i < length_count; ++i)
      length_lengths[length_order[i]] = bits(3);
    const length_code = huffman(length_lengths);
    const all = [];
    while (all.length < literal_count + distance_count) {
      const read = symbol(length_code);
      if (read < 16)
        all.push(read);
      else if (read === 16 && all.length > 0)
        all.push(...Array(bits(2) + 3).fill(all.at(-1)));
      else if (read === 17)
        all.push(...Array(bits(3) + 3).fill(0));
      else if (read === 18)
        all.push(...Array(bits(7) + 11).fill(0));
      else
        throw new Error('the compressed program repeats a length before any');
    }
    return [huffman(all.slice(0, literal_count)), huffman(all.slice(literal_count))];
  };

  for (let last = 0; !last;) {
    last = bits(1);
    const type = bits(2);
    if (type === 0) { // stored: whole bytes, after the rest of this one
      held = 0;
      held_count = 0;
      const length = data[at] | (data[at + 1] << 8);
      const check = data[at + 2] | (data[at + 3] << 8); // the length's complement
      if (at + 4 + length > data.length || (length ^ check) !== 0xffff)
        throw new Error('the compressed program has a stored block of the wrong length');
      for (const byte of data.subarray(at + 4, at + 4 + length))
        put(byte);
      at += 4 + length;
      continue;
    }
    if (type === 3)
      throw new Error('the compressed program has a block of an unknown type');
    const [literal_code, distance_code] = type === 1 ? [fixed_literals, fixed_distances]
                                                     : dynamic_codes();
    for (;;) {
      const read = symbol(literal_code);
      if (read < 256) {
        put(read);
        continue;
      }
      if (read === 256)
        break;
      const code = read - 257; // the length's code, its extra bits, then the distance's
      if (code >= 29)
        throw new Error('the compressed program holds a length that does not exist');
      const length = lengths.base[code] + bits(lengths.extra[code]);
      const distance_symbol = symbol(distance_code);
      if (distance_symbol >= 30)
        throw new Error('the compressed program holds a distance that does not exist');
      const distance = distances.base[distance_symbol] + bits(distances.extra[distance_symbol]);
      if (distance > size)
        throw new Error('the compressed program refers to bytes before its start');
      for (let i = 0; i < length; ++i)
        put(out[size - distance]);
    }
  }
  return out.subarray(0, size);
}
