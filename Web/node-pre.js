// Runs before the headless runner under node: the process's environment reaches getenv, and the
// content is found as the desktop program finds it, in the nearest folder named Assets beside
// the script or above it (TAXI_ASSETS_DIR overrides).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var path = require('path'), fs = require('fs');
  Object.keys(process.env).forEach(function (key) { ENV[key] = process.env[key]; });
  if (!ENV['TAXI_ASSETS_DIR']) {
    for (var dir = __dirname; ; dir = path.dirname(dir)) {
      if (fs.existsSync(path.join(dir, 'Assets', 'Resources'))) { ENV['TAXI_ASSETS_DIR'] = path.join(dir, 'Assets'); break; }
      if (path.dirname(dir) === dir) break;
    }
  }
});
