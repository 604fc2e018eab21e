// The replies in the program's input, as far as the page shows one the
// program refused: its first bytes, whether it goes on past them, and its
// characters. The input comes in pieces as the program takes it, and the
// program tells where each reply ended only after taking the piece that
// holds its end; a reply can run over any number of pieces, and a piece
// hold any number of replies. The scanner keeps no more of the input than
// the last piece and the head of the reply under way, and looks at each
// byte once.
//
// A reply, as the program reads one, starts where the one before ended
// (the start of input, for the first) and goes on to where it ended; the
// blanks before it, which the program skips, are none of it, and those
// after its last byte that is no blank are in none of its characters.

// Of a reply, the bytes kept to show it.
export const head_size = 48;

// Whether `byte` is a blank the program skips before a reply.
function is_blank(byte) {
  return byte === 0x20 || (byte >= 0x09 && byte <= 0x0d);
}

// Whether `byte` continues a character of UTF-8 rather than starting one.
function continues_a_character(byte) {
  return (byte & 0xc0) === 0x80;
}

// Scans the input the program takes for the replies in it. Input
// positions count the bytes taken from the start of input.
export class reply_scanner {
  #taken = 0; // bytes of input taken
  // The last piece taken and where it starts; its bytes up to
  // `#looked_to` are looked at, the rest are when the next piece comes or a
  // reply ends in it.
  #piece = new Uint8Array(0);
  #piece_at = 0;
  #looked_to = 0;
  // The reply under way, from its first byte that is no blank.
  #head = new Uint8Array(head_size); // its first bytes
  #size = 0; // its bytes looked at
  #chars_seen = 0; // its characters looked at
  #chars = 0; // its characters, to its last byte looked at that is no blank
  #cut = false; // whether a byte that is no blank comes after the head

  // The input position after the bytes taken.
  get taken() {
    return this.#taken;
  }

  // The program took `bytes`, after what it took before. Every reply that
  // ended before them must have been told first (reply(), skip()); the
  // scanner reads `bytes` until the next take(), so they must not change
  // until then.
  take(bytes) {
    this.#look_to(this.#piece_at + this.#piece.length);
    this.#piece = bytes;
    this.#piece_at = this.#taken;
    this.#taken += bytes.length;
  }

  // The reply that ended at input position `end`, which is past the end of
  // the reply before it and no further than the input taken: { bytes, cut,
  // length }, its first `head_size` bytes without the blanks around them
  // (a character of several bytes may be cut at their end), whether bytes
  // other than blanks come after them, and its characters. The next reply
  // starts at `end`.
  reply(end) {
    this.#look_to(end);
    let shown = Math.min(this.#size, head_size);
    while (shown > 0 && is_blank(this.#head[shown - 1]))
      --shown;
    const reply = { bytes: this.#head.slice(0, shown), cut: this.#cut, length: this.#chars };
    this.skip(end);
    return reply;
  }

  // The reply that ended at input position `end` is not to be shown: the
  // next one starts there.
  skip(end) {
    this.#looked_to = end;
    this.#size = 0;
    this.#chars_seen = 0;
    this.#chars = 0;
    this.#cut = false;
  }

  // Looks at the bytes of the last piece from where the reply under way
  // starts in it to input position `end`, as bytes of that reply. Each
  // byte is looked at once: a piece whole as the next comes, but from where
  // a reply last ended in it.
  #look_to(end) {
    const piece = this.#piece;
    const until = Math.min(piece.length, end - this.#piece_at);
    for (let i = Math.max(0, this.#looked_to - this.#piece_at); i < until; ++i) {
      const byte = piece[i];
      if (is_blank(byte)) {
        if (this.#size === 0)
          continue;
      } else {
        this.#cut ||= this.#size >= head_size;
        this.#chars = this.#chars_seen + (continues_a_character(byte) ? 0 : 1);
      }
      if (!continues_a_character(byte))
        ++this.#chars_seen;
      if (this.#size < head_size)
        this.#head[this.#size] = byte;
      ++this.#size;
    }
  }
}
