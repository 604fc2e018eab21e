// Text put into the page, always as text: elements made with their text,
// and text for the eye beside its words for a screen reader.

// An element `tag` holding `text`, with `class_name` if given.
export function text_element(tag, text, class_name) {
  const made = document.createElement(tag);
  made.textContent = text;
  if (class_name !== undefined)
    made.className = class_name;
  return made;
}

// Puts into `element` `shown` for the eye, and in its place for a screen
// reader `said`, the same in words (symbols said aloud).
export function said_apart(element, shown, said) {
  const eye = text_element('span', shown);
  eye.setAttribute('aria-hidden', 'true');
  element.replaceChildren(eye, text_element('span', said, 'visually-hidden'));
}
