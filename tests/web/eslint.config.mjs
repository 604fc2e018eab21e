// The page's code against the oldest browsers it supports: ESLint, with
// eslint-plugin-es-x, fails on code that does not parse and on syntax or a
// built-in (an object, a method, a property) that came after the edition of
// the language those browsers read (src/web/build/browsers.mjs).
// tools/lint-web runs it from the project's root on every module of the
// page, src/web/*.mjs, whatever their names.
//
// Nothing here tells a string from an array, so a method is found by its
// name alone ("aggressive"), except where the name is also that of a method
// the page calls on arrays or on WebAssembly's memory: the iterator helpers
// (map, filter, forEach...) and the growable buffers' grow are reported only
// where the linter can tell what they are called on.
import es_x from 'eslint-plugin-es-x';

import { language } from '../../src/web/build/browsers.mjs';

const restricted = es_x.configs[`flat/restrict-to-es${language}`].rules;
const by_name_alone = Object.fromEntries(Object.keys(restricted).map((rule) => [
  rule,
  /^es-x\/no-(iterator-prototype-|resizable-and-growable-arraybuffers$)/.test(rule)
    ? ['error', { aggressive: false }] : 'error',
]));

export default [
  { ignores: ['**/*', '!src/', '!src/web/', '!src/web/*.mjs'] },
  {
    files: ['src/web/*.mjs'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    plugins: { 'es-x': es_x },
    settings: { 'es-x': { aggressive: true } },
    rules: by_name_alone,
  },
];
