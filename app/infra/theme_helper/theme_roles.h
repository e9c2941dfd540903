#pragma once
// The theme's roles: one name for each purpose a colour serves. A screen, a
// kit widget or a service that hands a colour to the screens names the role of
// what it paints ("the mark of a saved file", "the fill of a chip of pages"),
// never a value. A role is a colour of the palette, a palette colour at an
// alpha, or, where the design gives that purpose a colour nothing else has,
// its own value written here once. Two roles may share a colour today and part
// later without their users changing.
//
// A header of its own (PaletteColor only), like the palette.

#include "infra/theme_helper/orvane_palette.h"

struct ThemeRole {
    // --- State marks --------------------------------------------------------
    static constexpr PaletteColor savedMark = OrvanePalette::done;         // the cloud chip of a saved project
    static constexpr PaletteColor previewLive = OrvanePalette::done;       // a live preview, its run and continue buttons
    static constexpr PaletteColor taskReady = OrvanePalette::done;         // a finished runtime task row
    static constexpr PaletteColor workLogDone = OrvanePalette::done;       // a finished command or task of the work log
    static constexpr PaletteColor planStepDone = OrvanePalette::done;      // the tick of a finished plan step
    static constexpr PaletteColor copiedMark = OrvanePalette::done;        // the tick after "Copy error"
    static constexpr PaletteColor sdkInstalledBadge = OrvanePalette::done; // the SDK badge of an installed SDK
    static constexpr PaletteColor informationMark = OrvanePalette::amber;  // information diagnostics of the problems list
    static constexpr PaletteColor fixSuggestionMark = OrvanePalette::amber; // the bulb of "Ask AI to fix it"
    static constexpr PaletteColor cloudBackendMark = OrvanePalette::amber; // the cloud backend's button and folder badge
    static constexpr PaletteColor pendingChange = OrvanePalette::amber;    // a change of the cloud sync not yet sent
    static constexpr PaletteColor supportMember = OrvanePalette::amber;    // a member of the support team in presence

    // --- Terminal and log output --------------------------------------------
    static constexpr PaletteColor terminalError = OrvanePalette::danger;
    static constexpr PaletteColor terminalWarning = OrvanePalette::secondary;
    static constexpr PaletteColor terminalNotice = OrvanePalette::amber;
    static constexpr PaletteColor terminalSuccess = OrvanePalette::done;
    static constexpr PaletteColor terminalBright = OrvanePalette::text;
    static constexpr PaletteColor terminalText = OrvanePalette::textSecondary;
    static constexpr PaletteColor terminalDim = OrvanePalette::textMuted;

    // --- Files and folders of the project tree ------------------------------
    static constexpr PaletteColor fileIconDart{0xFF4DA3FFu}; // Dart sources and the lib folder
    static constexpr PaletteColor fileIconReport{0xFFE8C468u};
    static constexpr PaletteColor fileIconYaml{0xFFE06C75u};
    static constexpr PaletteColor fileIconJson{0xFFB388FFu};
    static constexpr PaletteColor fileIconHtml{0xFFE8A04Cu};
    static constexpr PaletteColor fileIconCss{0xFF5B9BD5u};
    static constexpr PaletteColor fileIconKotlin{0xFF9B7EDEu};
    static constexpr PaletteColor fileIconSwift{0xFFF05138u};
    static constexpr PaletteColor fileIconTypeScript{0xFF3178C6u};
    static constexpr PaletteColor fileIconJavaScript{0xFFF7DF1Eu};
    static constexpr PaletteColor fileIconMarkdown{0xFF6CB6FFu};
    static constexpr PaletteColor fileIconDiagram{0xFF5BC8C8u}; // diagrams and the docs folder
    static constexpr PaletteColor fileIconImage{0xFF8BCB8Bu};
    static constexpr PaletteColor fileIconVideo = OrvanePalette::secondary;
    static constexpr PaletteColor fileIconAudio = OrvanePalette::amber; // audio and the assets folder
    static constexpr PaletteColor folderIconTest{0xFF7CB87Cu};         // test folders and their badge
    static constexpr PaletteColor folderIconAndroid{0xFF3DDC84u};
    static constexpr PaletteColor folderIconIos{0xFFB8C0CCu};
    static constexpr PaletteColor folderIconWeb{0xFF42B4F5u};

    // --- The assistant ------------------------------------------------------
    // The segments of the context usage bar, one per part of the prompt.
    static constexpr PaletteColor contextSystem = OrvanePalette::textMuted;
    static constexpr PaletteColor contextInput{0xFF7EB8DAu};
    static constexpr PaletteColor contextOutput{0xFF9BC4E2u};
    static constexpr PaletteColor contextCacheRead{0xFFB5D4ECu};
    static constexpr PaletteColor contextToolDefinitions{0xFF8B7FD8u};
    static constexpr PaletteColor contextRules{0xFF6BCB8Bu};
    static constexpr PaletteColor contextSkills = OrvanePalette::amber;
    static constexpr PaletteColor contextMcp{0xFFB8A9E8u};
    static constexpr PaletteColor contextSubagents{0xFF5BA4CFu};
    static constexpr PaletteColor contextSummarized{0xFFE87FA0u};
    static constexpr PaletteColor contextConversation{0xFF5EC9B8u};
    static constexpr PaletteColor contextDraft = OrvanePalette::text;
    // The composer's context chips: a fill and a text colour per kind of source.
    static constexpr PaletteColor chipPagesFill{0xFF4A3C2Au};
    static constexpr PaletteColor chipPagesText{0xFFE8D5B5u};
    static constexpr PaletteColor chipProjectFill{0xFF1F3A30u};
    static constexpr PaletteColor chipProjectText{0xFFB8E6C8u};
    static constexpr PaletteColor chipOtherProjectsFill{0xFF443220u};
    static constexpr PaletteColor chipOtherProjectsText{0xFFF0D0A8u};
    static constexpr PaletteColor chipPinnedProjectsFill{0xFF3A3520u};
    static constexpr PaletteColor chipPinnedProjectsText{0xFFE8DCA0u};
    static constexpr PaletteColor chipCommandsFill = OrvanePalette::pressedFill;
    static constexpr PaletteColor chipCommandsText{0xFFD0D0D8u};
    static constexpr PaletteColor chipFilesFill{0xFF2C3A52u}; // files, folders, recent
    static constexpr PaletteColor chipFilesText{0xFFB7CBE8u};
    static constexpr PaletteColor proseCodeBackground = OrvanePalette::logBackground; // inline code and code blocks

    // --- Editor chrome ------------------------------------------------------
    // Tabs of files outside the project, mixed with the accent.
    static constexpr PaletteColor externalTabSelectedBase{0xFF232A42u};
    static constexpr PaletteColor externalTabBase{0xFF1A2034u};
    // The symbol chooser over the editor.
    static constexpr PaletteColor chooserDivider = OrvanePalette::white.at(0.12);
    static constexpr PaletteColor chooserCard = OrvanePalette::white.at(0.05);
    static constexpr PaletteColor chooserBarrier = OrvanePalette::black.at(0.35);
    static constexpr PaletteColor editorControlSelection = OrvanePalette::transparent; // the overlay paints it

    // --- The code editor ----------------------------------------------------
    // Where the editor theme names no colour: the text on the plain default
    // (black on white), the decorations' ink and ground (light on dark), the
    // text of the editor's popups, and the ground of a fold chip.
    static constexpr PaletteColor editorTextFallback = OrvanePalette::black;
    static constexpr PaletteColor editorBackgroundFallback = OrvanePalette::white;
    static constexpr PaletteColor editorDecorationInk = OrvanePalette::white; // hints, colour chips, fold labels
    static constexpr PaletteColor editorDecorationGround = OrvanePalette::black;
    static constexpr PaletteColor editorPopupTextFallback = OrvanePalette::white;
    static constexpr PaletteColor editorPopupSelectedText = OrvanePalette::white; // a selected row of a suggestion list
    static constexpr PaletteColor foldGroundFallback{0xFF1E1E1Eu};
    // Marks the editor paints whatever its theme.
    static constexpr PaletteColor foldedShade = OrvanePalette::black.withAlpha(60); // over the lines of a fold's header
    static constexpr PaletteColor warningSquiggle{0xFFFBC02Du};
    static constexpr PaletteColor colorChipChecker{0xFFE0E0E0u}; // behind a document colour that is not opaque
    static constexpr PaletteColor searchMatchCurrent{0xFF01A2FFu};
    static constexpr PaletteColor searchMatch{0xA348D7FFu};
    static constexpr PaletteColor lineFlash{0xFFFFEB3Bu}; // a line flashed after a jump, without a theme text colour
    static constexpr PaletteColor symbolIconMethod{0xFFB180D7u};
    static constexpr PaletteColor symbolIconOperator{0xFFC5C5C5u};
    static constexpr PaletteColor editorScrollThumb = OrvanePalette::neutralGrey.withAlpha(100); // its own thin scrollbars

    // --- The integrations catalog ------------------------------------------
    static constexpr PaletteColor integrationLive = OrvanePalette::done;          // the status of a connected or signed-in integration
    static constexpr PaletteColor integrationIdle = OrvanePalette::neutralGrey;   // any other status
    static constexpr PaletteColor integrationConnect = OrvanePalette::primary;    // the Connect button
    static constexpr PaletteColor integrationDisconnect = OrvanePalette::danger;  // the Disconnect button
    static constexpr PaletteColor integrationCodeHostGlyph = OrvanePalette::text; // the code host's mark
    static constexpr PaletteColor integrationCodeHostFill = OrvanePalette::hoverFill;
    static constexpr PaletteColor integrationGoogleGlyph = OrvanePalette::amber;  // the flame of the Google (Firebase) row
    static constexpr PaletteColor integrationGoogleFill = OrvanePalette::amber.at(0.14);
    static constexpr PaletteColor integrationOtherGlyph = OrvanePalette::primary; // the puzzle piece of any other provider
    static constexpr PaletteColor integrationOtherFill = OrvanePalette::primary.at(0.12);

    // --- The dashboard ------------------------------------------------------
    // The badges of a project card: its kind, and a premium support tier.
    static constexpr PaletteColor projectKindBadgeFill{0xFF333A55u};
    static constexpr PaletteColor projectKindBadgeText{0xFFA8C0D8u};
    static constexpr PaletteColor premiumBadgeFill{0xFF4D3A10u};
    static constexpr PaletteColor premiumBadgeText{0xFFF5B731u};

    // --- Elsewhere ----------------------------------------------------------
    static constexpr PaletteColor failedPartBackground = OrvanePalette::schemeBackground; // what stands in for a part that failed to build
    static constexpr PaletteColor failedPartText = OrvanePalette::text;
    static constexpr PaletteColor onPrimary = OrvanePalette::white; // text on a filled primary button
};
