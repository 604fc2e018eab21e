// Typed input on its way to the program: a queue of bytes that a read of
// standard input takes from, and that can end.

const encoder = new TextEncoder();

// `text` in UTF-8. (TextEncoder's encode() is several times slower than
// encodeInto() for long texts in Chromium.)
function utf8(text) {
  let size = text.length;
  if (/[^\0-\x7f]/.test(text)) {
    size = 0;
    for (let i = 0; i < text.length; ++i) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80)
        size += 1;
      else if (unit < 0x800)
        size += 2;
      else if ((unit & 0xfc00) === 0xd800 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        size += 4; // a surrogate pair
        ++i;
      } else {
        size += 3; // a lone surrogate becomes U+FFFD, of 3 bytes too
      }
    }
  }
  const bytes = new Uint8Array(size);
  encoder.encodeInto(text, bytes);
  return bytes;
}

// Bytes in the order they were queued (typed input, as UTF-8). A read
// takes whatever is queued, up to the room it has and at most `most_per_read`
// bytes: lines typed ahead or pasted go over in large pieces, as the program
// reads them the same way whatever the pieces, and small enough pieces for
// the program to stop to let the page draw. Input can also end (Ctrl-D on an
// empty line, or the control that ends it), after which reads find the end.
export class byte_queue {
  #head;
  #is_ended;
  #most_per_read;
  #waiters;

  constructor(most_per_read = Infinity) {
    this.#most_per_read = most_per_read;
    this.chunks = []; // Uint8Arrays; those before `head` are taken, and `head` up to `offset`
    this.#head = 0;
    this.offset = 0;
    this.size = 0;
    this.#is_ended = false;
    this.#waiters = [];
  }

  // Queues `text`, as UTF-8.
  push(text) {
    if (text === '' || this.#is_ended)
      return;
    const bytes = utf8(text);
    this.chunks.push(bytes);
    this.size += bytes.length;
    this.#wake();
  }

  // Ends the input: once the queued bytes are taken, reads find the end.
  end() {
    this.#is_ended = true;
    this.#wake();
  }

  // Whether bytes are queued.
  ready() {
    return this.size > 0;
  }

  // Whether the input has ended (bytes may still be queued).
  ended() {
    return this.#is_ended;
  }

  // Up to `room` (> 0) queued bytes; an empty array at the end of input;
  // null when nothing is queued yet.
  take(room) {
    if (this.size === 0)
      return this.#is_ended ? new Uint8Array(0) : null;
    const max = Math.min(room, this.#most_per_read);
    const first = this.chunks[this.#head];
    if (first.length - this.offset >= max || this.#head === this.chunks.length - 1) {
      const taken = first.subarray(this.offset, this.offset + Math.min(max, this.size));
      this.#consume(taken.length);
      return taken;
    }
    const taken = new Uint8Array(Math.min(max, this.size));
    for (let at = 0; at < taken.length;) {
      const chunk = this.chunks[this.#head];
      const piece = chunk.subarray(this.offset, this.offset + taken.length - at);
      taken.set(piece, at);
      at += piece.length;
      this.#consume(piece.length);
    }
    return taken;
  }

  // Drops `count` bytes from the front of the queue, within its first chunk.
  #consume(count) {
    this.offset += count;
    this.size -= count;
    if (this.offset === this.chunks[this.#head].length) {
      this.chunks[this.#head++] = null;
      this.offset = 0;
    }
    if (this.#head === this.chunks.length || this.#head > 1024) { // drop what was taken
      this.chunks.splice(0, this.#head);
      this.#head = 0;
    }
  }

  // Settles when bytes are queued or the input has ended.
  wait() {
    if (this.size > 0 || this.#is_ended)
      return Promise.resolve();
    return new Promise((resolve) => this.#waiters.push(resolve));
  }

  #wake() {
    const waiters = this.#waiters;
    this.#waiters = [];
    for (const resolve of waiters)
      resolve();
  }
}
