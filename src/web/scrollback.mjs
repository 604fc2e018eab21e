// The ends of texts that keep growing: a terminal's scrollback, and the
// recent output a screen reader is told.

// Counts the line ends in `text`.
function count_lines(text) {
  let count = 0;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1))
    ++count;
  return count;
}

// The end of `text` that holds at most `lines` line ends and `chars`
// characters.
export function tail(text, lines, chars) {
  let start = Math.max(0, text.length - chars);
  let at = text.length;
  for (let seen = 0; seen <= lines; ++seen) {
    at = at > 0 ? text.lastIndexOf('\n', at - 1) : -1;
    if (at < start)
      return text.slice(start);
  }
  return text.slice(at + 1);
}

// A terminal's scrollback: pieces of text in order, of which only the last
// ones are kept. Once the text holds more than `max_lines` lines or
// `max_chars` characters, the oldest text goes, in one block, down to
// `keep_lines` and `keep_chars`. Each piece is an object with a `text`; the
// caller hears of a piece removed (`on_remove`) or cut (`on_cut`).
export class scrollback {
  constructor(limits, on_remove = () => {}, on_cut = () => {}) {
    this.limits = limits;
    this.on_remove = on_remove;
    this.on_cut = on_cut;
    this.pieces = [];
    this.lines = 0;
    this.chars = 0;
    this.lost = false; // whether any text has gone
  }

  // Adds `piece`, its text cut to what would be kept of it.
  add(piece) {
    const { keep_lines, keep_chars } = this.limits;
    const kept = tail(piece.text, keep_lines, keep_chars); // no more than is kept is counted
    if (kept.length < piece.text.length) {
      piece.text = kept;
      this.lost = true;
      this.on_cut(piece);
    }
    this.pieces.push(piece);
    this.lines += count_lines(piece.text);
    this.chars += piece.text.length;
    if (this.lines > this.limits.max_lines || this.chars > this.limits.max_chars)
      this.trim();
  }

  // Removes every piece.
  clear() {
    for (const piece of this.pieces)
      this.on_remove(piece);
    this.pieces = [];
    this.lines = 0;
    this.chars = 0;
  }

  // Cuts the text down to its end of `keep_lines` line ends (the lines
  // before them and the line after them) and at most `keep_chars`
  // characters: whole pieces go first, then the start of the oldest left.
  trim() {
    const { keep_lines, keep_chars } = this.limits;
    this.lost = true;
    for (;;) {
      const first = this.pieces[0];
      const rest_lines = this.lines - count_lines(first.text);
      const rest_chars = this.chars - first.text.length;
      if (this.pieces.length === 1 || (rest_lines <= keep_lines && rest_chars < keep_chars)) {
        const text = tail(first.text, keep_lines - rest_lines, keep_chars - rest_chars);
        if (text === '' && this.pieces.length > 1) {
          this.pieces.shift();
          this.lines = rest_lines;
          this.chars = rest_chars;
          this.on_remove(first);
        } else if (text !== first.text) {
          first.text = text;
          this.lines = rest_lines + count_lines(text);
          this.chars = rest_chars + text.length;
          this.on_cut(first);
        }
        return;
      }
      this.pieces.shift();
      this.lines = rest_lines;
      this.chars = rest_chars;
      this.on_remove(first);
    }
  }

  // All the text kept.
  text() {
    return this.pieces.map((piece) => piece.text).join('');
  }
}

// The end of a text that keeps growing, as a screen reader is told it: at
// most `max_lines` line ends and `max_chars` characters of it, and whether
// any went before.
export class recent_output {
  constructor(max_lines, max_chars) {
    this.max_lines = max_lines;
    this.max_chars = max_chars;
    this.text = '';
    this.cut = false;
  }

  add(text) {
    // Text that alone holds all that is kept: nothing before it is needed.
    const joined = text.length >= this.max_chars ? text : this.text + text;
    const kept = tail(joined, this.max_lines, this.max_chars);
    if (kept.length < this.text.length + text.length)
      this.cut = true;
    this.text = kept;
  }

  clear() {
    this.text = '';
    this.cut = false;
  }
}
