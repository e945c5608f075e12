// Runs before the game in the page: options from the address and the persistent data folder.
// (Sound starts with the first touch or key: SDL's audio resumes the page's audio context then.)

// taxi.html?arg=--seed&arg=7 passes `--seed 7`, as on the desktop's command line.
if (typeof location !== 'undefined' && !Module['arguments']) {
  Module['arguments'] = new URLSearchParams(location.search).getAll('arg');
}

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // The content is packaged at /Assets; the data home lives in the browser's IndexedDB.
  ENV['TAXI_ASSETS_DIR'] = '/Assets';
  var home = '/persistent';
  ENV['XDG_DATA_HOME'] = home;
  FS.mkdirTree(home);
  FS.mount(IDBFS, {}, home);
  addRunDependency('taxi-storage');
  FS.syncfs(true, function (err) {
    if (err) console.error('storage: the stored data could not be read (' + err + '); starting without it');
    removeRunDependency('taxi-storage');
  });

  // One write at a time; a request during a write runs once it ends. IDBFS writes every change of
  // a sync in one IndexedDB transaction, so a page closed mid-write keeps the previous state whole.
  var syncing = false, again = false;
  Module['taxiPersist'] = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('storage: the data could not be stored (' + err + ')');
      if (again) { again = false; Module['taxiPersist'](); }
    });
  };
  // A hidden page may be ended without another word (phones do): store what is written so far.
  window.addEventListener('pagehide', function () { Module['taxiPersist'](); });
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') Module['taxiPersist']();
  });
});
