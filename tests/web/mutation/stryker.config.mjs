// Stryker's mutation run over the page's pure modules, against their Node
// tests (tools/mutate runs it from the project's root, from which the paths
// here are written). Each test file runs as a process of its own (the TAP
// runner); a mutant runs only the files that reach it, the quick ones first,
// until one fails.
//
// This file is the one list of the modules mutated and of their tests: a
// module added, renamed or split goes here (and its listed survivors'
// names in equivalent.txt), then tools/mutate runs again and its
// incremental.json is committed.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

export default {
  mutate: ['src/web/wasi_host.mjs', 'src/web/byte_queue.mjs', 'src/web/scrollback.mjs',
           'src/web/prompts.mjs', 'src/web/keys.mjs', 'src/web/page_console.mjs',
           'src/web/run_outcome.mjs', 'src/web/step_log.mjs', 'src/web/reply_scanner.mjs',
           'src/web/step_recording.mjs', 'src/web/step_derived.mjs', 'src/web/step_wording.mjs',
           'src/web/step_picture.mjs', 'src/web/predictions.mjs', 'src/web/input_link.mjs',
           'src/web/replies.mjs', 'src/web/transcript_text.mjs', 'src/web/saved_work.mjs',
           'src/web/zip_read.mjs', 'src/web/class_files.mjs', 'src/web/class_report.mjs',
           'src/web/int32.mjs'],
  testRunner: 'tap',
  tap: {
    testFiles: ['tests/web/byte_queue.test.mjs', 'tests/web/prompts.test.mjs',
                'tests/web/scrollback.test.mjs', 'tests/web/keys.test.mjs',
                'tests/web/input_link.test.mjs', 'tests/web/replies.test.mjs',
                'tests/web/transcript_text.test.mjs', 'tests/web/page_console.test.mjs',
                'tests/web/reply_scanner.test.mjs', 'tests/web/step_recording.test.mjs',
                'tests/web/step_derived.test.mjs', 'tests/web/step_wording.test.mjs',
                'tests/web/step_picture.test.mjs', 'tests/web/predictions.test.mjs',
                'tests/web/wasi_host.test.mjs', 'tests/web/saved_work.test.mjs',
                'tests/web/zip_read.test.mjs', 'tests/web/class_files.test.mjs',
                'tests/web/class_report.test.mjs', 'tests/web/int32.test.mjs'],
  },
  plugins: [require.resolve('@stryker-mutator/tap-runner')],
  coverageAnalysis: 'perTest',
  // The sandbox holds only what the tests read: the page's modules, the
  // tests, and tools/wasi-run, by which the host's tests run the program
  // through a pipe (the programs themselves are read from the wasi build).
  ignorePatterns: ['/*', '!/src', '/src/*', '!/src/web', '!/tests', '/tests/*', '!/tests/web',
                   '/tests/web/node_modules', '/tests/web/mutation', '!/tools', '/tools/*', '!/tools/wasi-run',
                   '!/tools/wasi-run.mjs'],
  tempDirName: 'build/mutation/sandbox',
  reporters: ['clear-text', 'progress-append-only', 'html', 'json'],
  htmlReporter: { fileName: 'build/mutation/report.html' },
  jsonReporter: { fileName: 'build/mutation/report.json' },
  thresholds: { high: 100, low: 95, break: null },
  disableTypeChecks: false,
  // The results of the last run, committed: a run tests again only the
  // mutants whose code changed, those that no test killed once a test
  // changed, and those killed by a test that changed; it reuses the others
  // (tools/mutate --all tests every mutant again).
  incremental: true,
  incrementalFile: 'tests/web/mutation/incremental.json',
  concurrency: 2,
  // A mutant that makes a test wait or spin runs into this; one that
  // changes nothing runs the three files in 5 s or so, and must not reach it
  // on a machine shared with other work.
  timeoutMS: 20000,
};
