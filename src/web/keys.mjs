// What keys and pastes mean at the reply field, as at a terminal in line
// mode, apart from the page itself.

// Pasted text in a line being edited, as a terminal takes it: `before` and
// `after` are the line's text around the selection the paste replaces. The
// lines up to the last line end pasted are sent (`sent`, each with its line
// end); what follows stays in the field (`rest`), with the caret at `caret`.
export function paste_lines(before, pasted, after) {
  const text = before + pasted.replace(/\r\n?/g, '\n') + after;
  const end = text.lastIndexOf('\n') + 1;
  const rest = text.slice(end);
  return { sent: text.slice(0, end), rest, caret: rest.length - after.length };
}

// Whether the key event `event` is Ctrl-D, which sends the line typed so far
// and, on an empty line, ends the input. It follows the keyboard's layout,
// as terminals in browsers do: it is the key that gives the letter d where
// the key gives a Latin letter (Dvorak's D is QWERTY's H), and the key in
// the place of QWERTY's D where it gives another script (Cyrillic в, Greek
// δ). Never with Shift, Alt or Meta.
export function is_ctrl_d({ key, code, ctrlKey, shiftKey, altKey, metaKey }) {
  if (!ctrlKey || shiftKey || altKey || metaKey)
    return false;
  if (/^[a-z]$/i.test(key))
    return key === 'd' || key === 'D';
  return code === 'KeyD';
}
