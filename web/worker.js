// The page's Web Worker: each request gets a fresh instance of the engine (the program
// compiled to WebAssembly), so that no run leaves anything for the next; the compiled code
// is kept. Requests and answers are plain messages:
//   {type: 'run', files: {NAME: TEXT}, metafile: TEXT, env: {VAR: VALUE}, rules: NAME, tapes}
//     -> {type: 'output', bytes} ..., {type: 'progress', text} ..., then
//        {type: 'done', status, ruleRows, seconds} or {type: 'failed', reason}
//   {type: 'import', line} -> {type: 'imported', files, metafile} or {type: 'failed', reason}
import {FOLDER, newEngine, writeFiles} from './instance.js';

async function run(request) {
  const engine = await newEngine(request.env, {
    onOutput: (bytes) => postMessage({type: 'output', bytes}, [bytes.buffer]),
    onProgress: (text) => postMessage({type: 'progress', text}),
    onError: (text) => postMessage({type: 'error', text}),
  });
  writeFiles(engine, {...request.files, metafile: request.metafile});
  const started = performance.now();
  const status = engine.ccall('web_run', 'number', ['string'], ['metafile']);
  const seconds = (performance.now() - started) / 1000;
  const ruleRows = engine.ccall('web_rule_rows', 'string', ['number', 'string'],
                                [request.tapes, request.rules]);
  postMessage({type: 'done', status, seconds, ruleRows});
}

async function importLine(request) {
  const engine = await newEngine({}, {});
  engine.FS.mkdir(FOLDER);
  const reason = engine.ccall('web_import', 'string', ['string', 'string'],
                              [request.line, FOLDER + '/import']);
  if (reason !== '') {
    postMessage({type: 'failed', reason});
    return;
  }
  const files = {};
  for (const name of engine.FS.readdir(FOLDER + '/import')) {
    if (name === '.' || name === '..') continue;
    files[name] = engine.FS.readFile(FOLDER + '/import/' + name, {encoding: 'utf8'});
  }
  const metafile = files.metafile;
  delete files.metafile;
  postMessage({type: 'imported', files, metafile});
}

// The engine's loops run as long as a run does, and a function's optimized code serves only
// its next call: a first run would keep the baseline code throughout. Short runs made at
// start, of a deterministic machine stepped one step at a time and of a branching one, with
// and without the trace, leave optimized code for the loops that real runs spend their time in.
const WARM_UP = {
  files: {
    'w.dsc': 'warm-up\n',
    'w.sta': 'A\nZ\nB C D E\n',
    'w.abt': '0\n\n1\n',
    // The 5-state champion: a long deterministic run.
    'w.rul': 'A 0 B 1 R\nA 1 C 1 L\nB 0 C 1 R\nB 1 B 1 R\nC 0 D 1 R\nC 1 E 0 L\n' +
             'D 0 A 1 L\nD 1 D 1 L\nE 0 Z 1 R\nE 1 A 0 L\n',
    'w.in': '0\n',
    // Every blank written 0 or 1: a tree that doubles at each level.
    'b.sta': 'A\nZ\n_\n',
    'b.rul': 'A 0 A 0 R\nA 0 A 1 R\n',
  },
  runs: [
    {metafile: 'w.dsc 1 w.sta w.abt w.rul w.in\nw.dsc 1 b.sta w.abt b.rul w.in\n',
     env: {TESSELITE_TRACE: 'none', TESSELITE_ACCELERATE: 'off',
           TESSELITE_MAX_CONFIGURATIONS: '400000'}},
    {metafile: 'w.dsc 1 w.sta w.abt w.rul w.in\n',
     env: {TESSELITE_TRACE: 'none', TESSELITE_MAX_CONFIGURATIONS: '100000000'}},
    {metafile: 'w.dsc 1 b.sta w.abt b.rul w.in\n', env: {TESSELITE_MAX_CONFIGURATIONS: '20000'}},
  ],
};

async function warmUp() {
  for (const {metafile, env} of WARM_UP.runs) {
    const engine = await newEngine(env, {onOutput() {}, onProgress() {}, onError() {}});
    writeFiles(engine, {...WARM_UP.files, metafile});
    engine.ccall('web_run', 'number', ['string'], ['metafile']);
  }
}
const warm = warmUp().catch(() => {});

onmessage = async (event) => {
  await warm;
  try {
    if (event.data.type === 'run') await run(event.data);
    else if (event.data.type === 'import') await importLine(event.data);
  } catch (failure) {
    // An assertion or a trap: the program's own text went to standard error before it.
    postMessage({type: 'failed', reason: String(failure && failure.message || failure)});
  }
};
