// Keys typed and text pasted while the focus is not on a field that takes
// text go to the reply field, as a terminal takes whatever is typed in its
// window: before the field has the focus, as the page loads and the first
// prompt comes; after a click on the explanation or on a control.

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

// `field`, the reply field, in `form`, which sends it; `paste(text)` pastes
// `text` into the field as a paste there would.
export function send_stray_input(field, form, paste) {
  // Where the stray key or paste `event` comes from: null when it is not
  // stray. A control keeps Space and Enter, which press it.
  const elsewhere = (event) => {
    const focused = document.activeElement ?? document.body;
    if (field.hidden || event.defaultPrevented || [focused, event.target].includes(field) ||
        takes_text(focused))
      return null;
    return focused === document.body ? 'page' : 'control';
  };

  document.addEventListener('keydown', (event) => {
    const from = elsewhere(event);
    if (from === null)
      return;
    if (typed_character(event) && !(from === 'control' && event.key === ' ')) {
      event.preventDefault();
      field.focus({ preventScroll: true });
      field.setRangeText(event.key, field.selectionStart, field.selectionEnd, 'end');
    } else if (from === 'page' && event.key === 'Enter' && !event.ctrlKey && !event.altKey &&
               !event.metaKey && !event.shiftKey) {
      event.preventDefault();
      field.focus({ preventScroll: true });
      form.requestSubmit();
    }
  });

  document.addEventListener('paste', (event) => {
    if (elsewhere(event) === null)
      return;
    event.preventDefault();
    field.focus({ preventScroll: true });
    paste(event.clipboardData?.getData('text/plain') ?? '');
  });
}
