// Standard error is a terminal to the program (standard output is not), so that it draws its
// progress line there as on a console; each drawing reaches the page as Module.onProgress
// (text, or '' when the line is erased), and any other line as Module.onError.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  var text = '';
  TTY.default_tty1_ops.put_char = function (tty, code) {
    if (code === null) return;
    if (code === 13) {
      text = '';
    } else if (code === 10) {
      if (Module['onError']) Module['onError'](text);
      text = '';
    } else {
      text += String.fromCharCode(code);
      if (text.endsWith('\x1b[K')) {
        if (Module['onProgress']) Module['onProgress'](text.slice(0, -3));
        text = '';
      }
    }
  };
  TTY.default_tty1_ops.flush = function () {};
});
