// The page's Web Worker: each request gets a fresh instance of the engine (the program
// compiled to WebAssembly), so that no run leaves anything for the next; the compiled code
// is kept. Requests and answers are plain messages:
//   {type: 'run', files: {NAME: TEXT}, metafile: TEXT, env: {VAR: VALUE}, rules: NAME, tapes}
//     -> {type: 'output', bytes} ..., {type: 'progress', text} ..., then
//        {type: 'done', status, ruleRows, seconds} or {type: 'failed', reason}
//   {type: 'import', line} -> {type: 'imported', files, metafile} or {type: 'failed', reason}
import createEngine from './tesselite-web.mjs';

const FOLDER = '/machine';
let compiled = null;

// The engine's code, compiled once for every instance.
async function engineCode() {
  if (!compiled) {
    const url = new URL('tesselite-web.wasm', import.meta.url);
    compiled = WebAssembly.compileStreaming(fetch(url));
  }
  return compiled;
}

async function newEngine(env, callbacks) {
  const code = await engineCode();
  return createEngine({
    ...callbacks,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(code, imports).then((instance) => receive(instance));
      return {};
    },
    preRun: [(engine) => Object.assign(engine.ENV, env)],
    // Standard output is no terminal, as for a console run into a file; the program's text
    // reaches the page through onOutput, and this takes what else is written there.
    stdout: (code) => {
      if (code !== null) callbacks.onOutput?.(new Uint8Array([code]));
    },
  });
}

function writeFiles(engine, files) {
  engine.FS.mkdir(FOLDER);
  engine.FS.chdir(FOLDER);
  for (const [name, text] of Object.entries(files)) engine.FS.writeFile(name, text);
}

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

onmessage = async (event) => {
  try {
    if (event.data.type === 'run') await run(event.data);
    else if (event.data.type === 'import') await importLine(event.data);
  } catch (failure) {
    // An assertion or a trap: the program's own text went to standard error before it.
    postMessage({type: 'failed', reason: String(failure && failure.message || failure)});
  }
};
