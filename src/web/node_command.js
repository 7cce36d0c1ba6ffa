// The program as a command for Node: it is named as an installed program is, whatever the
// path to this file; its environment is the process's own, without the variables that
// emscripten makes up; and a standard stream is a terminal only where it is one, so that
// output to a file or a pipe goes in blocks and the progress line shows where it would.
Module['thisProgram'] = require('path').basename(process.argv[1] || 'tesselite', '.js');
Module['preRun'] = [function () {
  for (var name of ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_']) ENV[name] = undefined;
  Object.assign(ENV, process.env);
  var createStandardStreams = FS.createStandardStreams;
  FS.createStandardStreams = function () {
    createStandardStreams();
    for (var fd = 0; fd < 3; ++fd) FS.streams[fd].tty = require('tty').isatty(fd);
  };
}];
