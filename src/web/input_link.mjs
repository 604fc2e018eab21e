// A link that plays an example: the page's address with `#input=` and the
// replies, percent-encoded. The page types them once the program starts, a
// line at each wait, as if they were typed there, and then hands over to the
// keyboard. The text is input for the program and nothing else. A link may
// also turn on the predictions (prediction_view.mjs): `#prevedi=1`, alone or
// before the replies, `#prevedi=1&input=…`; the replies come last, and
// take the rest of the fragment.

// The most a link may carry, in bytes of UTF-8: some hundreds of cycles, and
// within what browsers, mail and chat programs keep of an address.
export const link_bytes = 64 * 1024;

const prefix = 'input=';
const predict_flag = 'prevedi=1';

export const link_messages = Object.freeze({
  too_long: 'Il link contiene più di 64 KiB di risposte: la pagina le ignora.',
  malformed: 'Il link ha una codifica non valida (un «%» non seguito da un carattere ' +
             'in UTF-8): la pagina non ne usa le risposte.',
  too_long_to_make: 'Le risposte di questa esecuzione superano 64 KiB: troppe per un link.',
});

function utf8_size(text) {
  return new TextEncoder().encode(text).length;
}

// The text with each lone surrogate (half of a pair, which a paste can
// bring) made U+FFFD, as the encoder makes it: encodeURIComponent throws on
// one. String.prototype.toWellFormed does the same, but only in browsers
// newer than those the page supports.
function well_formed(text) {
  return new TextDecoder().decode(new TextEncoder().encode(text));
}

// What the fragment `hash` (as location.hash gives it, with its '#') asks
// for: { predict, lines }, whether it turns the predictions on, and null
// for no replies (none given, or `input=` alone), or each line of the text
// with its line end, the last one given one if it has none; or { predict,
// error }, a message, for a text beyond the bound or an encoding that is
// not percent-encoded UTF-8.
export function read_link(hash) {
  let rest = hash.replace(/^#/, '');
  const predict = rest === predict_flag || rest.startsWith(`${predict_flag}&`);
  if (predict)
    rest = rest.slice(predict_flag.length + 1);
  return { predict, ...read_replies(rest) };
}

// The replies of `fragment`, the part of the fragment from `input=` on:
// { lines } or { error }, as read_link() gives them.
function read_replies(fragment) {
  if (!fragment.startsWith(prefix) || fragment.length === prefix.length)
    return { lines: null };
  const encoded = fragment.slice(prefix.length);
  if (encoded.length > 3 * link_bytes) // more than "%XX" for each byte
    return { error: link_messages.too_long };
  let text;
  try {
    text = decodeURIComponent(encoded);
  } catch {
    return { error: link_messages.malformed };
  }
  if (utf8_size(text) > link_bytes)
    return { error: link_messages.too_long };
  const lines = text.replace(/\r\n?/g, '\n').match(/[^\n]*\n|[^\n]+$/g);
  return { lines: lines.map((line) => (line.endsWith('\n') ? line : `${line}\n`)) };
}

// The link that plays `text`, the replies typed, on the page at `address`
// (its fragment, if any, replaced), with the predictions on if `predict`:
// { link }, or { error } beyond the bound. The last line end is left out:
// the page gives the last line one.
export function make_input_link(address, text, predict = false) {
  const replies = well_formed(text).replace(/\n$/, '');
  if (utf8_size(replies) > link_bytes)
    return { error: link_messages.too_long_to_make };
  const page = address.replace(/#.*$/s, '');
  return { link: `${page}#${predict ? `${predict_flag}&` : ''}${prefix}` +
                 `${encodeURIComponent(replies)}` };
}
