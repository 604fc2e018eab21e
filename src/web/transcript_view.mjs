// The transcript on the page: the program's output and the echo of typed
// lines, as text nodes, in blocks of lines that the browser lays out only
// once in view; the runs before this one above it; and the scrollback's
// bounds, which drop the oldest text, earlier runs' included.

import { scrollback } from './scrollback.mjs';
import { transcript_text } from './transcript_text.mjs';

// Lines of the transcript in a block: laid out together, once in view.
const block_lines = 100;

// `text` in a string of its own: a part of a longer string would keep all
// of that string alive.
function detached(text) {
  return `${text} `.slice(0, -1);
}

export class transcript_view {
  #earlier_runs;
  #field;
  #incoming;
  #last_line;
  #limits;
  #on_page;
  #transcript;
  #trimmed_note;

  // `elements`: the transcript, its last line and the reply field that
  // follows it, the container of earlier runs and the note that older lines
  // were dropped. `limits`: the scrollback's bounds (see scrollback).
  constructor({ transcript, last_line, field, earlier_runs, trimmed_note }, limits) {
    this.#transcript = transcript;
    this.#last_line = last_line;
    this.#field = field;
    this.#earlier_runs = earlier_runs;
    this.#trimmed_note = trimmed_note;
    this.#limits = limits;
    // The text on the page, and the text to put there at the next frame,
    // each cut to the bounds as it grows.
    this.#on_page = new scrollback(limits, (piece) => this.#remove_piece(piece),
                                  (piece) => { piece.node.data = piece.text; });
    this.#incoming = new scrollback(limits);
  }

  // Queues `text` for the page; draw() puts it there.
  show(text) {
    if (text !== '')
      this.#incoming.add({ text });
  }

  // Whether text waits to be drawn.
  has_incoming() {
    return this.#incoming.chars > 0;
  }

  // Puts the queued text on the page, dropping the oldest text beyond the
  // bounds.
  draw() {
    if (this.#incoming.chars > 0) {
      const text = this.#incoming.text();
      if (this.#incoming.lost) { // the text on the page came before the text lost
        this.#on_page.clear();
        this.#on_page.lost = true;
      }
      this.#incoming = new scrollback(this.#limits);
      this.#add_lines(text);
      if (this.#on_page.lost)
        this.#drop_emptied_runs();
    }
    this.#trimmed_note.hidden = !this.#on_page.lost;
  }

  // Moves the text of the run that ended above the next one, closed by
  // `ending` and a rule, as a terminal keeps what ran before.
  keep_as_earlier_run(ending) {
    const lines = [...this.#transcript.childNodes].filter(
      (node) => node !== this.#last_line && node !== this.#field);
    if (lines.length === 0 && !this.#last_line.hasChildNodes())
      return;
    const text = document.createElement('pre');
    text.append(...lines, ...this.#last_line.childNodes);
    const closing = document.createElement('p');
    closing.textContent = ending;
    const earlier = document.createElement('div');
    earlier.append(text, closing, document.createElement('hr'));
    this.#earlier_runs.append(earlier);
  }

  // The transcript as text, as it is shown (see transcript_text.mjs): the
  // note that older lines are no longer shown, the earlier runs with their
  // closing lines, and the run shown, closed by `closing` ('' while it goes
  // on).
  text(closing) {
    const runs = [...this.#earlier_runs.children].map((earlier) => ({
      text: earlier.children[0].textContent, closing: earlier.children[1].textContent }));
    runs.push({ text: this.#transcript.textContent, closing });
    return transcript_text(this.#trimmed_note.hidden ? '' : this.#trimmed_note.textContent, runs);
  }

  // Adds `text`, a string of its own, as a piece of the scrollback.
  #append_piece(text, where) {
    const piece = { text, node: document.createTextNode(text) };
    this.#on_page.add(piece);
    if (piece.text !== text) // cut, so a part of `text`
      piece.text = detached(piece.text);
    where.append(piece.node);
  }

  // Removes a piece of the scrollback, and the block of lines it leaves empty.
  #remove_piece(piece) {
    const block = piece.node.parentNode;
    piece.node.remove();
    if (block !== null && block.classList.contains('lines') && !block.hasChildNodes())
      block.remove();
  }

  // Adds `text`: the lines it ends, the first with what the last line held
  // before, in blocks of up to `block_lines` lines; the rest to the last line.
  #add_lines(text) {
    let start = 0;
    for (;;) {
      let end = start;
      let lines = 0;
      while (lines < block_lines && (end = text.indexOf('\n', end) + 1) > 0)
        ++lines;
      if (lines === 0)
        break;
      if (end === 0) // fewer than a block's lines left
        end = text.lastIndexOf('\n') + 1;
      const block = document.createElement('span');
      block.className = 'lines';
      block.style.containIntrinsicBlockSize = `auto ${lines * 1.4}em`;
      block.append(...this.#last_line.childNodes);
      this.#append_piece(detached(text.slice(start, end)), block);
      this.#last_line.before(block);
      start = end;
    }
    if (start < text.length)
      this.#append_piece(detached(text.slice(start)), this.#last_line);
  }

  // Earlier runs whose text has all gone from the scrollback.
  #drop_emptied_runs() {
    for (const earlier of [...this.#earlier_runs.children]) {
      if (!earlier.firstElementChild.hasChildNodes())
        earlier.remove();
    }
  }
}
