# Running a call's chunks as futures on the user's plan, and what an
# interrupt does to them.
#
# A Ctrl-C typed in a terminal reaches the whole foreground process group:
# the session, and the workers of plan(multisession), of plan(cluster) on
# this machine and of plan(multicore) alike. R's socket worker loop
# (parallel's workLoop, every R 4.x) catches an interrupt during an
# evaluation, drops it and sends no value; future 1.31 (Debian 12's), like
# every future before cancel() and interrupt() came, cannot stop a running
# future. A session that waited for that value would wait for ever. So:
# - on the worker, the chunk's whole expression takes the interrupt itself
#   and returns list(interrupted = TRUE), which is sent back as any value
#   (needed with every version of future: the drop is R's own);
# - in the session, every exchange with the workers runs whole (an interrupt
#   is noted and the exchange resumed, so that no message is left half
#   written or half read), no chunk is started after it, and the running
#   ones are waited for at most a grace period (their expected work, with a
#   margin) or until a second interrupt;
# - a worker that has not answered by then lost its chunk to an interrupt
#   that reached it outside this code (in future's own wrapper), and one
#   whose connection broke took it while reading or writing a message: the
#   plan is set again, which stops those workers and starts new ones, and a
#   message says so;
# - then the user's interrupt is raised again, as R would have raised it.
# Scheduler and callr futures are their own processes, outside the terminal's
# group; they are collected as they end.

# One future a chunk. The chunk's trajectories travel inside the future's
# expression, as one raw vector, not as globals: future exports each global
# in a round trip of its own, which on R's default sockets waits about 40 ms
# for the worker's delayed acknowledgement, each time (measured: four futures
# with a 3 kB global took 180 ms to create, 7 ms inlined). XDR, so that a
# cluster of machines of other byte orders reads it too. The worker loads the
# package itself, so that a worker without it says so (see worker_failure()).
launch_chunk <- function(job, chunk, p, k, n) {
  packed <- serialize(list(job = chunk_job(job, chunk), chunk = chunk), NULL)
  expr <- bquote(tryCatch({
    ns <- tryCatch(loadNamespace("quorvel"), error = identity)
    if (inherits(ns, "error")) {
      list(failed = "load", message = conditionMessage(ns), libs = .libPaths(),
           host = Sys.info()[["nodename"]])
    } else {
      ns$chunk_on_worker(.(packed), .(p))
    }
  }, interrupt = function(e) list(interrupted = TRUE)))
  tryCatch(
    future::future(expr, substitute = FALSE, globals = FALSE, packages = NULL, seed = FALSE,
                   label = sprintf("quorvel-%d", k)),
    error = function(e) stop(gettextf("chunk %d of %d could not be started on the future plan: %s",
                                      k, n, conditionMessage(e)), call. = FALSE, domain = NA))
}

# What a worker runs, once the package is loaded there: the chunk's values,
# or the error that stopped it, returned as a value so that the session can
# name the chunk (and a backend does not keep the future as failed).
chunk_on_worker <- function(packed, p) {
  tryCatch({
    sent <- unserialize(packed)
    list(values = run_chunk(sent$chunk, sent$job, p))
  }, error = function(e) list(failed = "chunk", message = conditionMessage(e)))
}

# The chunks' values in order. Local workers (sockets, forks) are polled: at
# most one chunk a worker runs at a time, the next one started as one ends,
# so that no call ever waits inside future for a free worker. Other backends
# are started in turn and collected in order.
run_futures <- function(job, chunks, p, workers) {
  polled <- inherits(future::plan("next"), c("cluster", "multicore"))
  results <- if (polled) run_polled(job, chunks, p, workers) else run_in_turn(job, chunks, p)
  for (k in seq_along(results)) {
    if (!is.null(results[[k]]$failed)) worker_failure(results[[k]], k, chunks)
  }
  lapply(results, `[[`, "values")
}

# Longest wait of the session for a message from its running chunks before
# it looks at the interrupt's deadline again.
wait_seconds <- 0.05
# Seconds the session waits, after an interrupt, for chunks that were
# running: this much, plus grace_share times their expected work.
grace_seconds <- 2
grace_share <- 3

run_polled <- function(job, chunks, p, workers) {
  n <- length(chunks)
  futures <- vector("list", n)
  results <- vector("list", n)
  running <- integer()
  started <- 0L
  interrupts <- 0L
  # A chunk that could not be started, or whose worker's connection broke
  # (an interrupt that reached a worker while it read or wrote a message):
  # no further chunk is started, the running ones are collected, the plan's
  # workers are restarted and the error is raised.
  failure <- NULL
  raise <- NULL
  broken <- list()
  deadline <- Inf
  stopping_at <- function() {
    expected <- max(0, 1e-6 * vapply(chunks[running], chunk_work, 0))
    Sys.time() + grace_seconds + grace_share * expected
  }
  note_interrupt <- function(cond) {
    interrupts <<- interrupts + 1L
    if (interrupts == 1L && is.null(failure)) deadline <<- stopping_at()
    tryInvokeRestart("resume")
  }
  note_failure <- function(e) {
    if (is.null(failure)) {
      failure <<- e
      if (interrupts == 0L) deadline <<- stopping_at()
    }
  }
  done_with <- function(k) {
    futures[k] <<- list(NULL)
    running <<- running[running != k]
  }
  collect <- function(k) {
    results[[k]] <<- collect_one(futures[[k]])
    if (identical(results[[k]]$failed, "future")) broken <<- c(broken, futures[k])
    done_with(k)
    # A worker that took the interrupt alone: the call stops as if the
    # session had.
    if (isTRUE(results[[k]]$interrupted) && interrupts == 0L && is.null(failure)) {
      interrupts <<- 1L
      deadline <<- stopping_at()
    }
  }
  step <- function() {
    if (interrupts > 0L || !is.null(failure)) {
      if (!length(running) || interrupts > 1L || Sys.time() > deadline) return(TRUE)
    } else if (started == n && !length(running)) {
      return(TRUE)
    } else if (started < n && length(running) < workers && future::nbrOfFreeWorkers() > 0L) {
      started <<- started + 1L
      futures[[started]] <<- launch_chunk(job, chunks[[started]], p, started, n)
      running <<- c(running, started)
      return(FALSE)
    }
    # resolved() also relays the chunks' progress as it comes.
    for (k in running[waiting_messages(futures[running], wait_seconds)]) {
      ready <- tryCatch(future::resolved(futures[[k]], timeout = 0), error = identity)
      if (inherits(ready, "error")) {
        results[[k]] <<- list(failed = "future", message = conditionMessage(ready))
        broken <<- c(broken, futures[k])
        done_with(k)
        note_failure(ready)
      } else if (ready) {
        collect(k)
      }
    }
    FALSE
  }
  # An interrupt that cannot be resumed unwinds one step; the loop goes on
  # from the state the step left.
  repeat {
    done <- tryCatch(withCallingHandlers(step(), interrupt = note_interrupt),
                     interrupt = function(e) {
                       note_interrupt(e)
                       FALSE
                     },
                     error = function(e) {
                       note_failure(e)
                       raise <<- e
                       FALSE
                     })
    if (done) break
  }
  stopped <- c(broken, futures[running])
  if (length(stopped) || (!is.null(failure) && interrupts == 0L)) {
    restart_workers(stopped, workers, if (interrupts > 0L) "interrupt" else "failure")
  }
  if (interrupts > 0L) raise_interrupt()
  if (!is.null(raise)) stop(raise)
  results
}

# Started in turn (future() waits for a free worker), then collected in
# order. Whatever way the call ends, the futures already started are
# collected before it returns: their errors are not signalled again, and
# backends that keep files for a future (batchtools' registries) remove them.
run_in_turn <- function(job, chunks, p) {
  n <- length(chunks)
  futures <- vector("list", n)
  collected <- FALSE
  on.exit(if (!collected) discard_futures(futures))
  for (k in seq_len(n)) futures[[k]] <- launch_chunk(job, chunks[[k]], p, k, n)
  results <- tryCatch(future::value(futures), error = function(e) NULL)
  if (is.null(results)) results <- lapply(futures, collect_one)
  collected <- TRUE
  if (any(vapply(results, function(r) isTRUE(r$interrupted), NA))) raise_interrupt()
  results
}

# Waits for the futures started so far, keeping nothing of them.
discard_futures <- function(futures) {
  for (f in futures) {
    if (!is.null(f)) tryCatch(future::value(f, stdout = FALSE, signal = FALSE),
                              error = function(e) NULL)
  }
}

# Which of the running futures have a message for the session, after waiting
# at most `timeout` seconds for one. Socket workers are waited for all at
# once on their connections; forked ones through the first of them.
waiting_messages <- function(futures, timeout) {
  cons <- lapply(futures, function(f) {
    if (inherits(f, "ClusterFuture")) tryCatch(f$workers[[f$node]]$con, error = function(e) NULL)
  })
  if (all(vapply(cons, inherits, NA, what = "connection"))) {
    return(socketSelect(cons, write = FALSE, timeout = timeout))
  }
  c(future::resolved(futures[[1L]], timeout = timeout), rep(TRUE, length(futures) - 1L))
}

# A chunk's result; a failed future gives list(failed = "future", message).
collect_one <- function(f) {
  tryCatch(future::value(f), error = function(e) list(failed = "future", message = conditionMessage(e)))
}

# Socket workers that lost their chunks after an interrupt (or did not end
# them in time), or whose connection broke: the plan is set again, which
# stops its workers and starts new ones, and those of them on this machine
# are ended for certain. A plan on a cluster object the user made cannot be
# restarted from here.
restart_workers <- function(futures, workers, why = c("interrupt", "failure")) {
  why <- match.arg(why)
  lost <- length(futures)
  what <- if (why == "interrupt") {
    sprintf(ngettext(lost, "%d of %d workers did not hand back its chunk after the interrupt",
                     "%d of %d workers did not hand back their chunks after the interrupt"),
            lost, workers)
  } else {
    sprintf("a chunk failed on the future plan (%d of %d workers' connections lost)", lost, workers)
  }
  strategy <- future::plan("next")
  if (inherits(formals(strategy)$workers, "cluster")) {
    message(gettextf(paste0(
      "quorvel: %s, and the plan's workers are a cluster object, which the package cannot ",
      "restart: stop it with parallel::stopCluster() and set the plan again with new workers"),
      what), domain = NA)
    return(invisible(FALSE))
  }
  # Stopping the plan's cluster stops at its first node that cannot be
  # written to, so the lost workers are stopped after it.
  strategies <- future::plan("list")
  future::plan(strategies, substitute = FALSE)
  for (f in futures) {
    node <- if (inherits(f, "ClusterFuture")) f$workers[[f$node]]
    if (!is.null(node) && isTRUE(parallelly::isLocalhostNode(node))) {
      try(parallelly::killNode(node), silent = TRUE)
    }
  }
  message(gettextf("quorvel: %s; the plan's workers were restarted", what), domain = NA)
  invisible(TRUE)
}

# The user's interrupt, raised again once the workers are collected: a real
# SIGINT where there are signals, so that it is the interrupt R would have
# given; elsewhere an interrupt condition.
raise_interrupt <- function() {
  if (.Platform$OS.type == "unix") {
    tools::pskill(Sys.getpid(), tools::SIGINT)
    Sys.sleep(1)
  }
  stop(structure(class = c("interrupt", "condition"), list(message = "interrupted", call = NULL)))
}

# The error for chunk k that failed on its worker.
worker_failure <- function(res, k, chunks) {
  where <- gettextf("chunk %d of %d (pairs %.0f to %.0f)", k, length(chunks), chunks[[k]]$from[1L],
                    chunks[[k]]$to[length(chunks[[k]]$to)])
  if (res$failed == "load") {
    lib <- dirname(system.file(package = "quorvel"))
    stop(gettextf(paste0(
      "%s: the worker on %s could not load package 'quorvel': %s\n",
      "Its library paths: %s.\n",
      "plan(multisession) workers take this session's .libPaths(); plan(cluster) and scheduler ",
      "workers need the library on R_LIBS (Sys.setenv(R_LIBS = \"%s\") before the plan starts them, ",
      "or 'rscript_libs' of plan(cluster)) or the package installed in their site library."),
      where, res$host, res$message, paste(res$libs, collapse = ", "), lib),
      call. = FALSE, domain = NA)
  }
  stop(gettextf("%s failed on its worker: %s", where, res$message), call. = FALSE, domain = NA)
}
