# Which layer each source file belongs to. A layer may use the layers listed before it, never one
# after it; scripts/check reads these lists to hold includes to that rule.

# Pure logic: QtCore only. Codecs, conversions, decoders, the data file, the formula evaluator and
# the workflow state that needs neither the device link nor a widget.
set(DATALOGGER_LOGIC_SOURCES
  src/app/livearchivebatch.cpp src/app/livearchivebatch.h
  src/app/savepath.cpp src/app/savepath.h
  src/app/session/configurerecord.cpp src/app/session/configurerecord.h
  src/app/session/workqueue.cpp src/app/session/workqueue.h
  src/app/startuparguments.cpp src/app/startuparguments.h
  src/app/session/statustexts.cpp src/app/session/statustexts.h
  src/app/summaryinputs.cpp src/app/summaryinputs.h
  src/config/alarmlines.h
  src/config/alarmscales.cpp src/config/alarmscales.h
  src/config/configuration.cpp src/config/configuration.h
  src/data/atomicfile.cpp src/data/atomicfile.h
  src/data/attestations.cpp src/data/attestations.h
  src/data/breachwatch.cpp src/data/breachwatch.h
  src/data/conversions.cpp src/data/conversions.h
  src/data/datafile.cpp src/data/datafile.h
  src/data/datafileaccess.cpp src/data/datafileaccess.h
  src/data/instrument.cpp src/data/instrument.h
  src/data/largememory.cpp src/data/largememory.h
  src/data/livesample.cpp src/data/livesample.h
  src/data/loggeddata.cpp src/data/loggeddata.h
  src/data/pcclock.cpp src/data/pcclock.h
  src/data/profiles.cpp src/data/profiles.h
  src/data/rangesummary.cpp src/data/rangesummary.h
  src/data/recorddecoder.cpp src/data/recorddecoder.h
  src/data/recordingsummary.cpp src/data/recordingsummary.h
  src/data/rowdecimator.cpp src/data/rowdecimator.h
  src/data/samereading.cpp src/data/samereading.h
  src/data/samplesdigest.cpp src/data/samplesdigest.h
  src/data/sitesummary.cpp src/data/sitesummary.h
  src/data/sampleintervals.cpp src/data/sampleintervals.h
  src/data/statistics.cpp src/data/statistics.h
  src/data/statisticstext.cpp src/data/statisticstext.h
  src/data/streamdecoder.cpp src/data/streamdecoder.h
  src/data/tableexport.cpp src/data/tableexport.h
  src/device/calibration.cpp src/device/calibration.h
  src/device/flashmap.h
  src/device/hexdump.cpp src/device/hexdump.h
  src/device/loggerconfig.cpp src/device/loggerconfig.h
  src/device/loggermodel.h
  src/device/loggerprotocol.h
  src/view/axisrange.cpp src/view/axisrange.h
  src/view/columnfillmemory.cpp src/view/columnfillmemory.h
  src/view/loggercomparison.cpp src/view/loggercomparison.h
  src/view/displayflags.cpp src/view/displayflags.h
  src/view/formula.cpp src/view/formula.h
  src/view/timeaxis.cpp src/view/timeaxis.h
)

# The device link: the only code that calls hidapi, and what drives it without a window.
set(DATALOGGER_LINK_SOURCES
  src/app/session/configurationreader.cpp src/app/session/configurationreader.h
  src/app/session/downloadsession.cpp src/app/session/downloadsession.h
  src/app/session/flashmaintenance.cpp src/app/session/flashmaintenance.h
  src/app/session/livesampler.cpp src/app/session/livesampler.h
  src/app/session/loggersession.cpp src/app/session/loggersession.h
  src/app/session/statusreader.cpp src/app/session/statusreader.h
  src/device/bkhid.cpp src/device/bkhid.h
  src/device/calibrationprotection.cpp
  src/device/permissioncheck.cpp src/device/permissioncheck.h
)

# The archive: every download kept in SQLite or on a PostgreSQL server (QtCore and Qt SQL, no
# widgets, no device link).
set(DATALOGGER_ARCHIVE_SOURCES
  src/archive/archive.cpp src/archive/archive.h
  src/archive/archiveattestations.cpp
  src/archive/archiveconnection.cpp src/archive/archiveconnection.h
  src/archive/archivecopy.cpp
  src/archive/archiveinstruments.cpp src/archive/archiveinstruments.h
  src/archive/archivelocation.cpp src/archive/archivelocation.h
  src/archive/archivematch.cpp src/archive/archivematch.h
  src/archive/archivemerge.cpp src/archive/archivemerge.h
  src/archive/archivequeries.cpp
  src/archive/archiveprofiles.cpp
  src/archive/archiveschema.cpp src/archive/archiveschema.h
  src/archive/archivesha256.cpp src/archive/archivesha256.h
  src/archive/archivetesthook.h
  src/archive/archivetrail.cpp src/archive/archivetrail.h
  src/archive/archivetypes.cpp src/archive/archivetypes.h
)

# Drawing without widgets (QtGui): the chart painter, the one-page report and its signature.
set(DATALOGGER_RENDER_SOURCES
  src/view/plotsnapshot.h
  src/view/plottercurveline.cpp
  src/view/plotterpainter.cpp src/view/plotterpainter.h
  src/view/mappingreport.cpp src/view/mappingreport.h
  src/view/report.cpp src/view/report.h
  src/view/reportsigning.cpp src/view/reportsigning.h
)

# Widgets that know nothing of loggers.
set(DATALOGGER_VIEWS_SOURCES
  src/view/cell.cpp src/view/cell.h
  src/view/plotterreadout.cpp
  src/view/plotterwidget.cpp src/view/plotterwidget.h
  src/view/spreadsheet.cpp src/view/spreadsheet.h
  src/view/statisticspanel.cpp src/view/statisticspanel.h
)

# The application: the main window and its slots, wiring the layers together.
set(DATALOGGER_APP_SOURCES
  src/app/archivecomparison.cpp src/app/archivecomparison.h
  src/app/archivedialog.cpp src/app/archivedialog.h
  src/app/archivetrailview.cpp src/app/archivetrailview.h
  src/app/comparing.cpp
  src/app/archivelink.cpp src/app/archivelink.h
  src/app/archivenotice.cpp src/app/archivenotice.h
  src/app/archiving.cpp
  src/app/breachnotices.cpp src/app/breachnotices.h
  src/app/configpage.cpp
  src/app/desktopnotifier.cpp src/app/desktopnotifier.h
  src/app/dialogs.cpp src/app/dialogs.h
  src/app/download.cpp
  src/app/filepage.cpp
  src/app/flash.cpp
  src/app/graphpage.cpp
  src/app/livefieldwidth.cpp src/app/livefieldwidth.h
  src/app/mainwindow.cpp src/app/mainwindow.h src/app/mainwindow.ui
  src/app/panelayout.cpp src/app/panelayout.h
  src/app/presence.cpp
  src/app/realtime.cpp
  src/app/reportsigningdialog.cpp src/app/reportsigningdialog.h
  src/app/summaries.cpp src/app/summaries.h
  src/app/unusedslots.cpp
  src/app/userguidance.cpp
  src/app/workflows.cpp
  src/resources/images/images.qrc
)

# datalogger-cli: arguments and output only, above the logic, the link and the drawing.
set(DATALOGGER_CLI_SOURCES
  src/cli/archivecommands.cpp
  src/cli/attestationcommands.cpp
  src/cli/archiveparts.cpp src/cli/archiveparts.h
  src/cli/commandline.cpp src/cli/commandline.h
  src/cli/commandparts.h
  src/cli/filecommands.cpp
  src/cli/instrumentcommands.cpp
  src/cli/loggercommands.cpp
  src/cli/sitecommands.cpp
  src/cli/summaryparts.h
  src/cli/loggerreadout.cpp src/cli/loggerreadout.h
  src/cli/terminalpassphrase.cpp src/cli/terminalpassphrase.h
  src/cli/verifycommand.cpp
)
