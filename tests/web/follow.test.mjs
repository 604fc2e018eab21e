// follow.mjs: the window kept at the dialogue's end, on a stand-in for a
// window whose events, layout and scroll anchoring the tests move by hand.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, it } from 'node:test';

// A page of `height` px above the dialogue's end, and `below` px after it,
// in a window `window_height` px high. What the browser does in its own
// time is done by the test: grow(), resize(), and the events they cause.
class stand_in_window {
  constructor({ height, below = 100, window_height }) {
    this.height = height;
    this.below = below;
    this.listeners = { scroll: [], resize: [] };
    this.observed = null; // the follower's ResizeObserver callback
    const page = this;
    this.root = {
      clientHeight: window_height,
      get scrollHeight() {
        return page.height + page.below;
      },
      scroll_top: 0,
      get scrollTop() {
        return this.scroll_top;
      },
      set scrollTop(value) { // clamped, as a browser does
        this.scroll_top = Math.max(0, Math.min(value, this.scrollHeight - this.clientHeight));
      },
    };
    this.end = { getBoundingClientRect: () => ({ bottom: page.height - page.root.scrollTop }) };
    this.content = {};
  }

  install() {
    const page = this;
    globalThis.addEventListener = (type, listener) => page.listeners[type]?.push(listener);
    globalThis.document = { scrollingElement: this.root, querySelectorAll: () => [] };
    globalThis.ResizeObserver = class {
      constructor(callback) {
        page.observed = callback;
      }

      observe() {}
    };
  }

  fire(type) {
    for (const listener of this.listeners[type])
      listener();
  }

  // The reader, or the browser, scrolls to `top`; the scroll event comes later.
  scroll_to(top) {
    this.root.scrollTop = top;
  }

  // Lines laid out above the end grow the page by `px`; with scroll anchoring
  // the browser moves the window as much, keeping what was in view in place.
  grow(px, { anchoring }) {
    this.height += px;
    if (anchoring)
      this.root.scrollTop += px;
  }

  // The window's new height, as when an on-screen keyboard opens.
  resize(window_height) {
    this.root.clientHeight = window_height;
    this.root.scrollTop = this.root.scrollTop; // clamped to the new size
  }

  end_in_view() {
    const bottom = this.end.getBoundingClientRect().bottom;
    return bottom >= 0 && bottom <= this.root.clientHeight;
  }
}

const saved = {};
beforeEach(() => {
  for (const name of ['addEventListener', 'document', 'ResizeObserver'])
    saved[name] = globalThis[name];
});
afterEach(() => {
  for (const [name, value] of Object.entries(saved))
    globalThis[name] = value;
});

// A follower on `page`, which it has just scrolled to the end at a frame.
async function following(page) {
  page.install();
  const { output_follower } = await import('../../src/web/follow.mjs');
  const follower = new output_follower(page.content, page.end);
  follower.before_frame();
  follower.after_frame();
  page.fire('scroll');
  assert.ok(page.end_in_view(), 'the end out of view at the start');
  return follower;
}

describe('output_follower', () => {
  it('keeps the end in view when the window gets shorter, whatever the browser did first',
     async () => {
       // What each case does between the frame that showed the end and the
       // keyboard opening; and whether the end must then be in view.
       const cases = [
         ['nothing', () => {}, true],
         ['lines grow, the browser anchors, the observer is told, then the keyboard opens ' +
          'before the scroll event', (page) => {
           page.grow(5350, { anchoring: true });
           page.observed();
         }, true],
         ['lines grow, the browser anchors, the scroll event comes first', (page) => {
           page.grow(5350, { anchoring: true });
           page.fire('scroll');
           page.observed();
         }, true],
         ['lines grow without anchoring (WebKit)', (page) => {
           page.grow(5350, { anchoring: false });
           page.observed();
           page.fire('scroll');
         }, true],
         ['the reader scrolls back to the top', (page) => {
           page.scroll_to(0);
           page.fire('scroll');
         }, false],
         ['the reader scrolls back, and lines grow before the scroll event', (page) => {
           page.scroll_to(0);
           page.grow(5350, { anchoring: false });
           page.observed();
           page.fire('scroll');
         }, false],
         ['the reader scrolls back, then lines grow and the browser anchors', (page) => {
           page.scroll_to(0);
           page.fire('scroll');
           page.grow(5350, { anchoring: true });
           page.observed();
           page.fire('scroll');
         }, false],
       ];
       for (const [what, meanwhile, end_in_view] of cases) {
         const page = new stand_in_window({ height: 3584 + 647, window_height: 740 });
         await following(page);
         meanwhile(page);
         const top = page.root.scrollTop;
         page.resize(380);
         page.fire('resize');
         page.fire('scroll');
         assert.equal(page.end_in_view(), end_in_view, what);
         if (!end_in_view)
           assert.equal(page.root.scrollTop, top, `${what}: the reader was moved`);
       }
     });
});
