// Following the output, as a terminal does while it shows its end: the
// window is kept at the end of the dialogue as text comes, until the reader
// scrolls away; it follows again once they scroll back to the dialogue's
// end, or when they type (which asks for the end at the next frame). A
// reader who has scrolled back keeps the lines in view while the oldest
// lines are dropped above them. The end is the dialogue's, not the page's:
// what comes after it (the record of the predictions, the class summary)
// may grow without pushing the dialogue out of the window.

// The blocks of the transcript's lines, and the lines that close earlier
// runs: where a reader's place is measured.
const places = '.lines, #earlier-runs p, #last-line';

// How far the window may be from the dialogue's end and still show it: a
// line, give or take.
const slack = 40;

export class output_follower {
  #anchor;
  #asked;
  #end;
  #following;
  #scrolled_to;

  // `content`: the element whose size changes as output comes; `end`, the
  // element whose bottom is the dialogue's end.
  constructor(content, end) {
    this.#end = end;
    this.#following = true;
    this.#asked = false; // the end asked for at the next frame
    this.#scrolled_to = 0; // where the page last scrolled itself, to the end
    addEventListener('scroll', () => {
      if (this.held !== null)
        return;
      if (this.#at_end())
        this.#following = true;
      else if (this.#scrolled_back())
        this.#following = false;
    }, { passive: true });
    // Blocks of lines take their height once laid out, after the page has
    // scrolled to what was the end, and so does the window when the reader
    // resizes it: the end stays in view while the window follows. The
    // browser may have moved the window itself as they grew, to keep what
    // was in view in place (scroll anchoring): a window still at the end
    // was not scrolled back, and without this a keyboard opening before the
    // browser's scroll event would find the end no longer followed.
    new ResizeObserver(() => {
      this.#following &&= (this.#at_end() || !this.#scrolled_back()) && this.held === null;
      if (this.#following)
        this.#scroll_to_end();
    }).observe(content);
    // The window's height changes, as when an on-screen keyboard opens: the
    // end, with the reply field, stays in view while the window follows.
    addEventListener('resize', () => {
      if (this.#following)
        this.#scroll_to_end();
    });
    this.#anchor = null; // the element that marks the reader's place, and where it was
    this.held = null; // an element kept in place (see hold()), and where it was
  }

  // Asks for the end to be shown at the next frame, whatever the reader did.
  ask() {
    this.#asked = true;
    this.held = null;
  }

  // Keeps `element` where it is on the screen, or `top` pixels from the
  // top of the window, as the page changes above or below it, as when a
  // part of the page opens under it: the output is not followed until the
  // reader scrolls to the end or types.
  hold(element, top = element.getBoundingClientRect().top) {
    this.#following = false;
    this.held = { element, top };
  }

  // The element held (see hold()) may move again: the reader's place is
  // kept as usual.
  let_go() {
    this.held = null;
  }

  // At a frame, before the page changes: whether to follow the output, and
  // if not, where the reader is: the first block of lines that starts in
  // the window or below it. (WebKit has no scroll anchoring of its own.)
  before_frame() {
    this.#following = this.#asked || (this.#following && !this.#scrolled_back());
    this.#asked = false;
    this.#anchor = null;
    if (this.#following)
      return;
    if (this.held !== null) {
      this.#anchor = this.held;
      return;
    }
    for (const element of document.querySelectorAll(places)) {
      const top = element.getBoundingClientRect().top;
      if (top >= 0) {
        this.#anchor = { element, top };
        break;
      }
    }
  }

  // At a frame, once the page has changed: shows the end if following;
  // else puts the reader's place back where it was.
  after_frame() {
    if (this.#following) {
      this.#scroll_to_end();
    } else if (this.#anchor?.element.isConnected) {
      const moved = this.#anchor.element.getBoundingClientRect().top - this.#anchor.top;
      if (Math.abs(moved) >= 1)
        document.scrollingElement.scrollTop += moved;
    }
    this.#anchor = null;
  }

  // Where the window shows the dialogue's end at its bottom: the page
  // scrolled to that, or as far as it goes.
  #end_scroll() {
    const root = document.scrollingElement;
    return Math.max(0, Math.round(root.scrollTop + this.#end.getBoundingClientRect().bottom -
                                  root.clientHeight));
  }

  // Whether the window shows the dialogue's end at its bottom, give or
  // take a line, or as near it as the page goes.
  #at_end() {
    const root = document.scrollingElement;
    const top = Math.min(this.#end_scroll(), root.scrollHeight - root.clientHeight);
    return Math.abs(root.scrollTop - top) <= slack;
  }

  #scroll_to_end() {
    const root = document.scrollingElement;
    root.scrollTop = this.#end_scroll();
    this.#scrolled_to = root.scrollTop;
  }

  // Whether the reader has scrolled away from where the page put the end:
  // back, or on past it.
  #scrolled_back() {
    return Math.abs(document.scrollingElement.scrollTop - this.#scrolled_to) > 1;
  }
}
