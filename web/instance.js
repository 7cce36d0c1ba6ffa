// A fresh instance of the engine (the program compiled to WebAssembly) for a Web Worker, its
// files in memory: every instance starts as a new program does, and the compiled code is
// shared by all of them.
import createEngine from './tesselite-web.mjs';

export const FOLDER = '/machine';
let compiled = null;

function engineCode() {
  if (!compiled) {
    const url = new URL('tesselite-web.wasm', import.meta.url);
    compiled = WebAssembly.compileStreaming(fetch(url));
  }
  return compiled;
}

// An instance with the settings `env`; `callbacks` take what the program writes (onOutput,
// onProgress, onError, onRunProgress).
export async function newEngine(env, callbacks) {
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

// The files (name -> text) in the instance's working folder.
export function writeFiles(engine, files) {
  engine.FS.mkdir(FOLDER);
  engine.FS.chdir(FOLDER);
  for (const [name, text] of Object.entries(files)) engine.FS.writeFile(name, text);
}
