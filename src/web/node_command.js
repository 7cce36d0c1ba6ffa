// The program as a command for Node: it is named as an installed program is, whatever the
// path to this file, and its environment is the process's own, without the variables that
// emscripten makes up.
Module['thisProgram'] = require('path').basename(process.argv[1] || 'tesselite', '.js');
Module['preRun'] = [function () {
  for (var name of ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_']) ENV[name] = undefined;
  Object.assign(ENV, process.env);
}];
