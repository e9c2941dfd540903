// The class templates offered as completion snippets in Dart files.
#include "services/ide/flutter_live_template_helper.h"

using namespace Qt::StringLiterals;

namespace {

const char16_t* const statelessTemplate = u"class $NAME$ extends StatelessWidget {\n  const $NAME$({super.key});\n\n"
                                          u"  @override\n  Widget build(BuildContext context) {\n    return $END$;\n  }\n}\n";
const char16_t* const statefulTemplate
    = u"class $NAME$ extends StatefulWidget {\n  const $NAME$({super.key});\n\n  @override\n"
      u"  State<$NAME$> createState() => _$NAME$State();\n}\n\nclass _$NAME$State extends State<$NAME$> {\n"
      u"  @override\n  Widget build(BuildContext context) {\n    return $END$;\n  }\n}\n";
const char16_t* const animatedTemplate
    = u"class $NAME$ extends AnimatedWidget {\n  const $NAME$({\n    super.key,\n"
      u"    required Animation<double> animation,\n  }) : super(listenable: animation);\n\n  @override\n"
      u"  Widget build(BuildContext context) {\n    final animation = listenable as Animation<double>;\n"
      u"    return $END$;\n  }\n}\n";

} // namespace

const QList<CustomCodeSnippet>& FlutterLiveTemplateHelper::snippets()
{
    static const QList<CustomCodeSnippet> list{
        fromAndroidStudioTemplate(u"stl"_s, QString::fromUtf16(statelessTemplate)),
        fromAndroidStudioTemplate(u"stless"_s, QString::fromUtf16(statelessTemplate)),
        fromAndroidStudioTemplate(u"stf"_s, QString::fromUtf16(statefulTemplate)),
        fromAndroidStudioTemplate(u"stful"_s, QString::fromUtf16(statefulTemplate)),
        fromAndroidStudioTemplate(u"stanim"_s, QString::fromUtf16(animatedTemplate)),
    };
    return list;
}

bool FlutterLiveTemplateHelper::supportsPath(const QString& path)
{
    return path.toLower().endsWith(u".dart"_s);
}

QList<CustomCodeSnippet> FlutterLiveTemplateHelper::snippetsForPath(const QString& path)
{
    return supportsPath(path) ? snippets() : QList<CustomCodeSnippet>{};
}

CustomCodeSnippet FlutterLiveTemplateHelper::fromAndroidStudioTemplate(const QString& prefix,
                                                                       const QString& templateText)
{
    QString body = templateText;
    body.remove(u"$END$"_s);
    body.replace(u"$NAME$"_s, u"Name"_s);
    if (body.endsWith(u'\n'))
        body.chop(1);
    QList<int> offsets;
    for (qsizetype at = body.indexOf(u"Name"_s); at >= 0; at = body.indexOf(u"Name"_s, at + 4))
        offsets.append(int(at));
    return CustomCodeSnippet{prefix, body, offsets};
}
