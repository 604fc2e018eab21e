// Keys typed and text pasted while the focus is not on a field that takes
// text: where they go. A terminal takes whatever is typed in its window,
// and so does the dialogue, as the page loads and the first prompt comes,
// or after a click on the explanation or on a control: to the reply
// field. But never from where the student works on something else (the
// step view, the predictions, the class's summary): a digit typed there
// is not a reply, and the program would take it for one. And while the
// predictions' questions wait, a key typed anywhere else goes to the
// first of them that is empty.

// Whether `element` takes typed text itself.
function takes_text(element) {
  return element.isContentEditable || element.matches('textarea, select') ||
    (element.matches('input') && !/^(checkbox|radio|button|submit|reset)$/.test(element.type));
}

// Whether `event` types a character: one character, without a modifier that
// makes it a shortcut (AltGr, which some systems report as Ctrl and Alt,
// types one).
function typed_character(event) {
  const shortcut = event.metaKey || ((event.ctrlKey || event.altKey) &&
                                     !event.getModifierState('AltGraph'));
  return !shortcut && !event.isComposing && [...event.key].length === 1;
}

// Whether `event` is Enter alone.
function plain_enter(event) {
  return event.key === 'Enter' && !event.ctrlKey && !event.altKey && !event.metaKey &&
         !event.shiftKey;
}

// Puts `text` in `field` in place of its selection, and the focus there.
function type_into(field, text) {
  field.focus({ preventScroll: true });
  field.setRangeText(text, field.selectionStart, field.selectionEnd, 'end');
}

// `field`, the reply field, in `form`, which sends it; `paste(text)` pastes
// `text` into the field as a paste there would. `guarded`: the elements
// whose keys never go to the dialogue. `question()`: while the
// predictions' questions wait, the first that is empty, else null;
// `asking()`, whether they wait.
export function send_stray_input(field, form, paste, { guarded, question, asking }) {
  // The element last pressed with a pointer: where the student is when the
  // focus is on the page itself (a click on text that takes no focus).
  let pressed = null;
  document.addEventListener('pointerdown', (event) => {
    pressed = event.target;
  }, { capture: true });

  // Where the stray key or paste `event` comes from: null when it is not
  // stray (a field that takes text has it, or the page handled it);
  // 'guarded' from where the student works on something else; 'page' or
  // 'control' otherwise. A control keeps Space and Enter, which press it.
  const elsewhere = (event) => {
    const focused = document.activeElement ?? document.body;
    if (event.defaultPrevented || [focused, event.target].includes(field) || takes_text(focused))
      return null;
    const on_page = focused === document.body;
    const at = on_page ? pressed : focused;
    if (at instanceof Element && guarded.some((part) => part.contains(at)))
      return 'guarded';
    return on_page ? 'page' : 'control';
  };

  document.addEventListener('keydown', (event) => {
    const from = elsewhere(event);
    if (from === null)
      return;
    const character = typed_character(event) && !(from !== 'page' && event.key === ' ');
    if (asking()) {
      const empty = question();
      if (character && empty !== null) {
        event.preventDefault();
        type_into(empty, event.key);
      }
      return;
    }
    if (from === 'guarded' || field.hidden)
      return;
    if (character) {
      event.preventDefault();
      type_into(field, event.key);
    } else if (from === 'page' && plain_enter(event)) {
      event.preventDefault();
      field.focus({ preventScroll: true });
      form.requestSubmit();
    }
  });

  document.addEventListener('paste', (event) => {
    const from = elsewhere(event);
    if (from === null || from === 'guarded' || asking() || field.hidden)
      return;
    event.preventDefault();
    field.focus({ preventScroll: true });
    paste(event.clipboardData?.getData('text/plain') ?? '');
  });
}
