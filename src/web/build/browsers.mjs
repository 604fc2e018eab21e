// The oldest browsers the page supports, as the README names them, and the
// edition of the language they all read. The bundle is written for them
// (build_page.mjs), and the linter fails on the page's code where it uses
// what came after that edition (tests/web/eslint.config.mjs).
//
// What sets each bound: WebAssembly compiled under the page's
// Content-Security-Policy, which allows it by 'wasm-unsafe-eval' (Chrome and
// Edge 97, Firefox 102, Safari 16); the style's :has(), by which printing
// leaves out the earlier runs (Chrome and Edge 105, Firefox 121); and the
// whole of ECMAScript 2022 (Safari 16.4, the last to read class static
// blocks).
export const browsers = ['chrome105', 'edge105', 'firefox121', 'safari16.4'];
export const language = 2022;
